#include "outputunit.h"

#include "installedfirmware.h"
#include "simoptions.h"
#include "systemcomm/embcommands.h"

#include <QDateTime>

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

// Self-check answers: data byte 1 repeats the sub-code, the values start at byte 3.
constexpr quint8 kIcStatesQuery = 3;
constexpr quint8 kSpiFlashQuery = 5;
constexpr quint8 kFpgaQuery = 10;
constexpr quint8 kTemperatureQuery = 11;
constexpr quint8 kVoltageQuery = 12;
constexpr int kValueOffset = 3;
constexpr int kShortAnswerLength = kValueOffset + 1;
// Sub-code 10: FPGA temperature, DDR state, then the FPGA build time.
constexpr int kDdrOffset = 4;
constexpr int kFpgaTimeOffset = 5;
constexpr int kFpgaAnswerLength = kFpgaTimeOffset + 9;
// The MCU build time in the selector-1 answer, ahead of the texts.
constexpr int kMcuTimeOffset = 3;
const char kMcuDateFormat[] = "yyyy-MM-dd hh:mm:ss";

// Handshake answer: the identifier is a 32-bit little-endian value.
constexpr int kIdentifierWidth = 4;

// Device log line: one leading byte, then the text.
constexpr char kLogLineLead = 0x00;

void putText(QByteArray &data, int offset, int width, const QByteArray &text)
{
    const QByteArray field = text.left(width);
    data.replace(offset, field.size(), field);
}

void putU16(QByteArray &data, int offset, quint16 value)
{
    data[offset] = char(value & 0xFF);
    data[offset + 1] = char(value >> 8);
}

// u16 year, then month, day, hour, minute and second as single bytes.
void putTime(QByteArray &data, int offset, const SelfCheckValues::Time &time)
{
    putU16(data, offset, time.year);
    const quint8 rest[] = {time.month, time.day, time.hour, time.minute, time.second};
    for (int i = 0; i < 5; ++i) {
        data[offset + 2 + i] = char(rest[i]);
    }
}

// The MCU date text as a build time; all zeros when it is not "YYYY-MM-DD hh:mm:ss".
SelfCheckValues::Time mcuBuildTime(const QByteArray &date)
{
    const QDateTime parsed = QDateTime::fromString(QString::fromLatin1(date), QLatin1String(kMcuDateFormat));
    SelfCheckValues::Time time;
    if (parsed.isValid()) {
        time.year = quint16(parsed.date().year());
        time.month = quint8(parsed.date().month());
        time.day = quint8(parsed.date().day());
        time.hour = quint8(parsed.time().hour());
        time.minute = quint8(parsed.time().minute());
        time.second = quint8(parsed.time().second());
    }
    return time;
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
        if (m_options.selfCheckSilent.contains(selector)) {
            return false;
        }
        if (selector == kMcuSelector) {
            // Also the self-check's build-time query, hence the binary time.
            data = versionData(selector, m_firmware.mcuVersion(), m_firmware.mcuDate());
            putTime(data, kMcuTimeOffset, mcuBuildTime(m_firmware.mcuDate()));
        } else if (selector == kFpgaSelector) {
            data = versionData(selector, m_firmware.fpgaVersion(), m_firmware.fpgaDate());
        } else if (!selfCheckData(selector, &data)) {
            return false;
        }
        if (m_options.selfCheckShort.contains(selector)) {
            data.truncate(m_options.selfCheckShort.value(selector));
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

bool OutputUnit::selfCheckData(quint8 subCode, QByteArray *data) const
{
    const SelfCheckValues &values = m_options.selfCheck;
    *data = QByteArray(subCode == kFpgaQuery ? kFpgaAnswerLength : kShortAnswerLength, '\0');
    (*data)[kSelectorOffset] = char(subCode);
    switch (subCode) {
    case kVoltageQuery:
        (*data)[kValueOffset] = char(values.supplyVoltage);
        return true;
    case kTemperatureQuery:
        (*data)[kValueOffset] = char(values.temperature);
        return true;
    case kSpiFlashQuery:
        (*data)[kValueOffset] = char(values.spiFlash);
        return true;
    case kIcStatesQuery:
        (*data)[kValueOffset] = char(values.icStates);
        return true;
    case kFpgaQuery:
        (*data)[kValueOffset] = char(values.fpgaTemperature);
        (*data)[kDdrOffset] = char(values.ddrState);
        putTime(*data, kFpgaTimeOffset, values.fpgaTime);
        putU16(*data, kFpgaTimeOffset + 7, values.fpgaTime.milliseconds);
        return true;
    default:
        return false;
    }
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
