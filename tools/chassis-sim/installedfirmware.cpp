#include "installedfirmware.h"

#include "simlog.h"
#include "simoptions.h"

namespace {

constexpr quint32 kFpgaTarget = 1;
constexpr quint32 kMcuTarget = 4;
constexpr quint32 kIcTarget = 256;

constexpr char kVersionMarker[] = "KESTREL-VERSION=";
constexpr char kDateMarker[] = "KESTREL-DATE=";
// The widths of the texts in the version answer.
constexpr int kMaxVersionLength = 16;
constexpr int kMaxDateLength = 30;

bool printable(char c)
{
    return quint8(c) >= 0x20 && quint8(c) <= 0x7E;
}

} // namespace

InstalledFirmware::InstalledFirmware(const SimOptions &options)
    : m_mcuVersion(options.mcuVersion), m_mcuDate(options.mcuDate), m_fpgaVersion(options.fpgaVersion),
      m_fpgaDate(options.fpgaDate), m_keepOld(options.keepOldVersion)
{
}

bool InstalledFirmware::markerText(const QByteArray &image, const QByteArray &marker, int maxLength,
                                   QByteArray *text)
{
    const int at = image.indexOf(marker);
    if (at < 0) {
        return false;
    }
    const int begin = at + marker.size();
    int end = begin;
    while (end < image.size() && end - begin < maxLength && printable(image.at(end))) {
        ++end;
    }
    if (end == begin) {
        return false;
    }
    *text = image.mid(begin, end - begin);
    return true;
}

void InstalledFirmware::install(quint32 target, quint16 index, const QByteArray &image)
{
    QByteArray *version = nullptr;
    QByteArray *date = nullptr;
    const char *part = nullptr;
    if (target == kFpgaTarget) {
        version = &m_fpgaVersion;
        date = &m_fpgaDate;
        part = "FPGA";
    } else if (target == kMcuTarget || target == kIcTarget) {
        version = &m_mcuVersion;
        date = &m_mcuDate;
        part = "MCU";
    } else {
        qCInfo(lcSim) << "installed image for target" << target << "index" << index
                      << "- no part reports a version for it";
        return;
    }
    if (m_keepOld) {
        qCInfo(lcSim).noquote() << "image for target" << target << "index" << index << "stored; the" << part
                                << "keeps reporting its old version" << *version;
        return;
    }
    applyMarkers(image, version, date);
    qCInfo(lcSim).noquote() << "installed image for target" << target << "index" << index << "-" << part
                            << "version" << *version << "date" << *date;
}

bool InstalledFirmware::installFlash(const QByteArray &flash)
{
    if (m_keepOld) {
        qCInfo(lcSim).noquote()
            << "the microcontroller's flash is written; the MCU keeps reporting its old version"
            << m_mcuVersion;
        return false;
    }
    if (!applyMarkers(flash, &m_mcuVersion, &m_mcuDate)) {
        qCInfo(lcSim) << "the microcontroller's flash carries no version marker; versions unchanged";
        return false;
    }
    qCInfo(lcSim).noquote() << "installed the microcontroller's flash - MCU version" << m_mcuVersion << "date"
                            << m_mcuDate;
    return true;
}

bool InstalledFirmware::applyMarkers(const QByteArray &image, QByteArray *version, QByteArray *date)
{
    QByteArray text;
    bool found = false;
    if (markerText(image, kVersionMarker, kMaxVersionLength, &text)) {
        *version = text;
        found = true;
    }
    if (markerText(image, kDateMarker, kMaxDateLength, &text)) {
        *date = text;
        found = true;
    }
    return found;
}
