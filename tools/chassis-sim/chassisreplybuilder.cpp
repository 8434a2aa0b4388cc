/*
 * Encodes a chassis reply as an EMB frame: fixed header fields from the shared frame layout, a
 * running sequence number, the payload cut to the largest size, and a trailing little-endian
 * 16-bit sum of all bytes before it.
 */
#include "chassisreplybuilder.h"

#include "systemcomm/embframelayout.h"

using namespace EmbFrame;

namespace {

// Head type of every frame on this link, as in the program's requests.
constexpr quint8 kHeadType = 0x01;

// Writes the low count bytes of value, least significant first; bits above 8 * count are dropped,
// so a 16-bit field keeps only the low 16 bits.
void putLe(QByteArray &frame, int offset, int count, quint64 value)
{
    for (int i = 0; i < count; ++i) {
        frame[offset + i] = char((value >> (8 * i)) & 0xFF);
    }
}

} // namespace

QByteArray ChassisReplyBuilder::build(quint32 cmdCode, bool isWrite, quint16 errCode, const QByteArray &data)
{
    const QByteArray payload = data.left(kMaxPayload);
    QByteArray frame(kTemplateLength + payload.size(), '\0');
    frame[kOffsetHead0] = char(kReplyHead0);
    frame[kOffsetHead1] = char(kReplyHead1);
    frame[kOffsetFrameType] = char(kFrameTypeBody);
    putLe(frame, kOffsetSequence, kSequenceLength, m_sequence);
    // The quint16 cast wraps the count from 0xFFFF back to 0.
    m_sequence = quint16(m_sequence + 1);
    putLe(frame, kOffsetFrameLength, kFrameLengthLength, quint64(frame.size() - kLengthFieldBias));
    const quint8 flags = kFlagB | (isWrite ? kFlagWrite : 0) | kHeadType;
    frame[kOffsetRequestHead] = char(flags);
    frame[kOffsetHeadReserved] = char(kHeadReservedValue);
    putLe(frame, kOffsetCmdCode, kCmdCodeLength, cmdCode);
    putLe(frame, kOffsetErrCode, kErrCodeLength, errCode);
    putLe(frame, kOffsetDataLength, kDataLengthLength, quint64(payload.size()));
    frame.replace(kOffsetData, payload.size(), payload);
    // The checksum is the byte sum cut to 16 bits, the same sum ChassisRequestParser compares on
    // incoming frames.
    quint32 sum = 0;
    for (int i = 0; i < frame.size() - kChecksumLength; ++i) {
        sum += quint8(frame.at(i));
    }
    putLe(frame, frame.size() - kChecksumLength, kChecksumLength, quint16(sum));
    return frame;
}
