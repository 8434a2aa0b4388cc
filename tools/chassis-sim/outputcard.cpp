#include "outputcard.h"

#include "systemcomm/embcommands.h"

namespace {

constexpr int kTimingBlockSize = 25;
constexpr int kSetUpSize = 10;
constexpr int kOffsetWidth = 4;
constexpr quint8 kModeWriteLead = 0x02;
constexpr quint8 kFourKMode = 2;
constexpr quint8 kHdmi = 2;
constexpr quint8 kDp = 4;
constexpr quint16 kMalformed = 5;
// A read of the settings area answers at most this many bytes.
constexpr quint32 kMaxAreaRead = 64;
const QByteArray kFactoryResetPayload = QByteArray::fromHex("00010010");

quint32 le(const QByteArray &data, int offset, int width)
{
    quint32 value = 0;
    for (int i = 0; i < width && offset + i < data.size(); ++i)
        value |= quint32(quint8(data.at(offset + i))) << (8 * i);
    return value;
}

void putLe(QByteArray &data, int offset, int width, quint32 value)
{
    for (int i = 0; i < width; ++i)
        data[offset + i] = char((value >> (8 * i)) & 0xFF);
}

// 1920x1080 at 60 Hz (CTA-861 VIC 16), both syncs positive, 148.5 MHz.
QByteArray powerUpTiming()
{
    QByteArray block(kTimingBlockSize, '\0');
    putLe(block, 1, 2, 2200); // total
    putLe(block, 3, 2, 1920); // active
    putLe(block, 5, 2, 44);   // sync
    putLe(block, 7, 2, 88);   // front porch
    putLe(block, 9, 2, 1125);
    putLe(block, 11, 2, 1080);
    putLe(block, 13, 2, 5);
    putLe(block, 15, 2, 4);
    putLe(block, 17, 2, 6000); // hundredths of a hertz
    block[19] = 1;
    block[20] = 1;
    block[21] = char(0xFF);
    putLe(block, 23, 2, 14850); // 10 kHz units
    return block;
}

} // namespace

OutputCard::OutputCard(quint16 writeError, int misstoredSplit)
    : m_writeError(writeError), m_misstoredSplit(misstoredSplit)
{
    factoryReset();
}

void OutputCard::factoryReset()
{
    m_timing = powerUpTiming();
    m_outputMode = kFourKMode;
    m_passThrough = 0;
    m_interfaceCode = kHdmi;
    m_splitMode = 0;
    m_customTiming = 0;
    m_areaOpen = false;
}

OutputCard::Answer OutputCard::answer(const ChassisRequest &request)
{
    Answer a;
    a.handled = true;
    const QByteArray &d = request.data;
    switch (request.cmdCode) {
    case EmbCommand::OutputTiming:
        if (!request.isWrite) {
            a.data = m_timing;
        } else if (d.size() != kTimingBlockSize) {
            a.errCode = kMalformed;
        } else if ((a.errCode = m_writeError) == 0) {
            m_timing = d;
        }
        return a;
    case EmbCommand::OutputSetting103:
        if (!request.isWrite) {
            a.data = QByteArray(1, char(kModeWriteLead)) + char(m_outputMode);
        } else if (d.size() != 2) {
            a.errCode = kMalformed;
        } else if ((a.errCode = m_writeError) == 0) {
            m_outputMode = quint8(d.at(1));
        }
        return a;
    case EmbCommand::OutputSetting104:
        if (!request.isWrite) {
            a.data.append(char(m_interfaceCode == kDp ? 1 : 2));
            a.data.append(char(m_passThrough));
            a.data.append(char(m_interfaceCode));
        } else if (d.size() != 3) {
            a.errCode = kMalformed;
        } else if ((a.errCode = m_writeError) == 0) {
            m_passThrough = quint8(d.at(1));
            m_interfaceCode = quint8(d.at(2));
        }
        return a;
    case EmbCommand::OutputSetting105:
        if (!request.isWrite) {
            a.data = QByteArray(1, '\0') + char(m_splitMode);
        } else if (d.size() != 2) {
            a.errCode = kMalformed;
        } else if ((a.errCode = m_writeError) == 0) {
            m_splitMode = m_misstoredSplit >= 0 ? quint8(m_misstoredSplit) : quint8(d.at(1));
        }
        return a;
    case EmbCommand::FactoryReset:
        if (!request.isWrite || d != kFactoryResetPayload)
            a.errCode = kMalformed;
        else if ((a.errCode = m_writeError) == 0)
            factoryReset();
        return a;
    case EmbCommand::TransferState: {
        // Offset and length as asked, then the area from that offset: the custom-timing
        // byte sits at offset 0, the rest of the area reads as zeros.
        const quint32 offset = le(d, 0, kOffsetWidth);
        const quint32 length = le(d, kOffsetWidth, 4);
        a.data = d.left(2 * kOffsetWidth).leftJustified(2 * kOffsetWidth, '\0');
        QByteArray area(int(qMin<quint32>(length, kMaxAreaRead)), '\0');
        if (!area.isEmpty() && offset == 0)
            area[0] = char(m_customTiming);
        a.data += area;
        return a;
    }
    default:
        a.handled = false;
        return a;
    }
}

bool OutputCard::startAreaTransfer(const QByteArray &setUp)
{
    m_areaOpen = setUp.size() == kSetUpSize && le(setUp, 4, 4) == SettingsArea;
    return m_areaOpen;
}

OutputCard::Answer OutputCard::writeArea(const QByteArray &block)
{
    Answer a;
    a.handled = true;
    m_areaOpen = false;
    a.data = block.left(kOffsetWidth);
    if (block.size() <= kOffsetWidth || le(block, 0, kOffsetWidth) != 0) {
        a.errCode = kMalformed;
        return a;
    }
    if ((a.errCode = m_writeError) == 0)
        m_customTiming = quint8(block.at(kOffsetWidth));
    return a;
}
