/*
 * Checks whether the simulated flash holds a program the board would start, and builds the factory
 * program that passes that check. problem() looks for the first length marker, reads at most seven
 * digits after it, and requires that the marker, the version marker and every programmed byte lie
 * within the announced length. factoryProgram() fills 1024 filler bytes and writes the version,
 * date and length markers at offset 64, so its own length marker announces 1024.
 */
#include "wholeimage.h"

#include "flashmemory.h"

namespace {

constexpr char kLengthMarker[] = "KESTREL-LENGTH=";
constexpr char kVersionMarker[] = "KESTREL-VERSION=";
// Enough digits for any length the flash can hold.
constexpr int kMaxLengthDigits = 7;
constexpr int kFactoryProgramLength = 1024;
constexpr int kFactoryMarkerOffset = 64;

} // namespace

namespace WholeImage {

QString problem(const FlashMemory &flash)
{
    const QByteArray &bytes = flash.content();
    const QByteArray marker(kLengthMarker);
    // Only the first occurrence counts; a later length marker is never looked at.
    const int at = bytes.indexOf(marker);
    if (at < 0) {
        return QStringLiteral("no length marker");
    }
    // The digit scan stops at the first non-digit, at the end of the flash or after seven digits,
    // so "KESTREL-LENGTH=1024x" yields 1024.
    int end = at + marker.size();
    while (end < bytes.size() && end - at - marker.size() < kMaxLengthDigits && bytes.at(end) >= '0' &&
           bytes.at(end) <= '9') {
        ++end;
    }
    bool ok = false;
    const int length = bytes.mid(at + marker.size(), end - at - marker.size()).toInt(&ok);
    if (!ok || length < 1 || length > FlashMemory::kSize) {
        return QStringLiteral("the length marker holds no usable length");
    }
    // end is the offset just past the last digit, so the whole marker text, digits included, must
    // fit inside the program it describes.
    if (end > length) {
        return QStringLiteral("the length marker lies outside the %1 bytes it announces").arg(length);
    }
    const int version = bytes.indexOf(kVersionMarker);
    if (version < 0 || version + int(sizeof kVersionMarker) - 1 > length) {
        return QStringLiteral("no version marker inside the program");
    }
    if (!flash.programmed(FlashMemory::kBase, length)) {
        return QStringLiteral("not every byte of the %1-byte program was written since the erase")
            .arg(length);
    }
    return QString();
}

QByteArray factoryProgram(const QByteArray &version, const QByteArray &date)
{
    QByteArray program(kFactoryProgramLength, '\0');
    for (int i = 0; i < program.size(); ++i) {
        program[i] = char((i * 7 + 3) & 0xFF);
    }
    // The length written here is kFactoryProgramLength itself, so the markers at offset 64 end
    // well inside the 1024 bytes they announce.
    const QByteArray markers = QByteArray(kVersionMarker) + version + '\0' + "KESTREL-DATE=" + date + '\0' +
                               kLengthMarker + QByteArray::number(kFactoryProgramLength) + '\0';
    program.replace(kFactoryMarkerOffset, markers.size(), markers);
    return program;
}

} // namespace WholeImage
