#include "chassisrequestparser.h"

#include "systemcomm/embframelayout.h"

using namespace EmbFrame;

namespace {

quint32 le(const QByteArray &bytes, int offset, int count)
{
    quint32 value = 0;
    for (int i = 0; i < count; ++i) {
        value |= quint32(quint8(bytes.at(offset + i))) << (8 * i);
    }
    return value;
}

} // namespace

void ChassisRequestParser::reset()
{
    m_buffer.clear();
}

void ChassisRequestParser::discard(int count)
{
    m_buffer.remove(0, count);
    m_discarded += count;
}

QList<ChassisRequest> ChassisRequestParser::feed(const QByteArray &bytes)
{
    m_buffer.append(bytes);
    QList<ChassisRequest> requests;
    const char headBytes[] = {char(kRequestHead0), char(kRequestHead1)};
    const QByteArray head = QByteArray::fromRawData(headBytes, sizeof headBytes);
    for (;;) {
        const int start = m_buffer.indexOf(head);
        if (start < 0) {
            // Keep a trailing first head byte: its partner may come with the next read.
            const bool keepLast = !m_buffer.isEmpty() && quint8(m_buffer.back()) == kRequestHead0;
            discard(m_buffer.size() - (keepLast ? 1 : 0));
            return requests;
        }
        discard(start);
        ChassisRequest request;
        int frameLength = 0;
        switch (cutFrame(&request, &frameLength)) {
        case Cut::NeedMore:
            return requests;
        case Cut::NotAFrame:
            // A head inside noise: look for the next one behind it.
            discard(1);
            break;
        case Cut::Frame:
            m_buffer.remove(0, frameLength);
            requests.append(request);
            break;
        }
    }
}

ChassisRequestParser::Cut ChassisRequestParser::cutFrame(ChassisRequest *request, int *frameLength) const
{
    if (m_buffer.size() < kBaseHeaderLength) {
        return Cut::NeedMore;
    }
    const int length = int(le(m_buffer, kOffsetFrameLength, kFrameLengthLength)) + kLengthFieldBias;
    if (length < kTemplateLength || length > kFrameCapacity) {
        return Cut::NotAFrame;
    }
    if (quint8(m_buffer.at(kOffsetFrameType)) != kFrameTypeBody) {
        return Cut::NotAFrame;
    }
    // The data length must agree with the frame length; checked as soon as it is
    // here, so a stray head with a huge length does not hold up the frames behind it.
    if (m_buffer.size() < kOffsetData) {
        return Cut::NeedMore;
    }
    const int dataLength = int(le(m_buffer, kOffsetDataLength, kDataLengthLength));
    if (dataLength + kTemplateLength != length) {
        return Cut::NotAFrame;
    }
    if (m_buffer.size() < length) {
        return Cut::NeedMore;
    }
    quint32 sum = 0;
    for (int i = 0; i < length - kChecksumLength; ++i) {
        sum += quint8(m_buffer.at(i));
    }
    if (quint16(sum) != quint16(le(m_buffer, length - kChecksumLength, kChecksumLength))) {
        return Cut::NotAFrame;
    }
    request->cmdCode = le(m_buffer, kOffsetCmdCode, kCmdCodeLength);
    request->errCode = quint16(le(m_buffer, kOffsetErrCode, kErrCodeLength));
    request->isWrite = (quint8(m_buffer.at(kOffsetRequestHead)) & kFlagWrite) != 0;
    request->data = m_buffer.mid(kOffsetData, dataLength);
    *frameLength = length;
    return Cut::Frame;
}
