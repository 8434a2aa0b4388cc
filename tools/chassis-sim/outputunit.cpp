#include "outputunit.h"

#include "installedfirmware.h"
#include "simoptions.h"
#include "systemcomm/embcommands.h"

namespace {

// Version answer: data byte 1 repeats the selector, then two zero-padded texts.
constexpr int kSelectorOffset = 1;
constexpr int kVersionOffset = 16;
constexpr int kVersionWidth = 16;
constexpr int kDateOffset = 38;
constexpr int kDateWidth = 30;
constexpr int kVersionAnswerLength = kDateOffset + kDateWidth; // 68
constexpr quint8 kMcuSelector = 1;
constexpr quint8 kFpgaSelector = 2;

// Handshake answer: the identifier is a 32-bit little-endian value.
constexpr int kIdentifierWidth = 4;

// Device log line: one leading byte, then the text.
constexpr char kLogLineLead = 0x00;

void putText(QByteArray &data, int offset, int width, const QByteArray &text)
{
    const QByteArray field = text.left(width);
    data.replace(offset, field.size(), field);
}

} // namespace

OutputUnit::OutputUnit(const SimOptions &options, const InstalledFirmware &firmware)
    : m_options(options), m_firmware(firmware)
{
}

bool OutputUnit::answer(const ChassisRequest &request, Answer *answer)
{
    switch (request.cmdCode) {
    case EmbCommand::Handshake:
        if (m_options.silent) {
            return false;
        }
        answer->frame = m_builder.build(request.cmdCode, request.isWrite, 0, handshakeData(request));
        answer->handshake = true;
        return true;
    case EmbCommand::Version: {
        const quint8 selector =
            request.data.size() > kSelectorOffset ? quint8(request.data.at(kSelectorOffset)) : 0;
        QByteArray data;
        if (selector == kMcuSelector) {
            data = versionData(selector, m_firmware.mcuVersion(), m_firmware.mcuDate());
        } else if (selector == kFpgaSelector) {
            data = versionData(selector, m_firmware.fpgaVersion(), m_firmware.fpgaDate());
        } else {
            // The self-check sub-queries use other selectors; this unit does not answer them.
            return false;
        }
        answer->frame = m_builder.build(request.cmdCode, request.isWrite, 0, data);
        answer->handshake = false;
        return true;
    }
    default:
        return false;
    }
}

QByteArray OutputUnit::reply(const ChassisRequest &request, quint16 errCode, const QByteArray &data)
{
    return m_builder.build(request.cmdCode, request.isWrite, errCode, data);
}

QByteArray OutputUnit::handshakeData(const ChassisRequest &request) const
{
    // Byte 0 repeats the request's byte, bytes 1..4 carry the identifier.
    QByteArray data(DeviceIdentity::IdentifierOffset + kIdentifierWidth, '\0');
    if (!request.data.isEmpty()) {
        data[0] = request.data.at(0);
    }
    for (int i = 0; i < kIdentifierWidth; ++i) {
        data[DeviceIdentity::IdentifierOffset + i] = char((DeviceIdentity::Identifier >> (8 * i)) & 0xFF);
    }
    return data;
}

QByteArray OutputUnit::versionData(quint8 selector, const QByteArray &version, const QByteArray &date) const
{
    QByteArray data(kVersionAnswerLength, '\0');
    data[kSelectorOffset] = char(selector);
    putText(data, kVersionOffset, kVersionWidth, version);
    putText(data, kDateOffset, kDateWidth, date);
    return data;
}

QList<QByteArray> OutputUnit::bootLogFrames()
{
    QList<QByteArray> frames;
    for (const QByteArray &line : m_options.logLines) {
        frames.append(logLineFrame(line));
    }
    return frames;
}

QByteArray OutputUnit::logLineFrame(const QByteArray &text)
{
    return m_builder.build(EmbCommand::DeviceLogLine, false, 0, QByteArray(1, kLogLineLead) + text);
}
