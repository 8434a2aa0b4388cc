#include "imagereceiver.h"

namespace {

// Start payload: u32 image length, u32 target, u16 index, little-endian.
constexpr int kStartLengthOffset = 0;
constexpr int kStartTargetOffset = 4;
constexpr int kStartIndexOffset = 8;
constexpr int kStartPayloadLength = 10;

quint32 le(const QByteArray &bytes, int offset, int count)
{
    quint32 value = 0;
    for (int i = 0; i < count; ++i) {
        value |= quint32(quint8(bytes.at(offset + i))) << (8 * i);
    }
    return value;
}

} // namespace

quint16 ImageReceiver::start(const QByteArray &payload)
{
    if (payload.size() != kStartPayloadLength) {
        return Malformed;
    }
    const quint32 length = le(payload, kStartLengthOffset, 4);
    if (length == 0 || length > kMaxImageLength) {
        return Malformed;
    }
    m_open = true;
    m_length = length;
    m_nextBlock = 0;
    m_current.target = le(payload, kStartTargetOffset, 4);
    m_current.index = quint16(le(payload, kStartIndexOffset, 2));
    m_current.bytes.clear();
    return Accepted;
}

bool ImageReceiver::blockNumber(const QByteArray &payload, quint32 *number)
{
    if (payload.size() < kBlockNumberLength) {
        return false;
    }
    *number = le(payload, 0, kBlockNumberLength);
    return true;
}

ImageReceiver::BlockResult ImageReceiver::receiveBlock(const QByteArray &payload)
{
    BlockResult result;
    quint32 number = 0;
    const int dataLength = payload.size() - kBlockNumberLength;
    if (!blockNumber(payload, &number) || dataLength < 1 || dataLength > kMaxBlockData) {
        result.status = Malformed;
        return result;
    }
    if (!m_open) {
        result.status = NoTransfer;
        return result;
    }
    if (number != m_nextBlock) {
        result.status = OutOfOrder;
        return result;
    }
    if (quint32(m_current.bytes.size()) + quint32(dataLength) > m_length) {
        result.status = Overrun;
        return result;
    }
    m_current.bytes.append(payload.constData() + kBlockNumberLength, dataLength);
    ++m_nextBlock;
    if (quint32(m_current.bytes.size()) == m_length) {
        for (int i = 0; i < m_completed.size(); ++i) {
            if (m_completed.at(i).target == m_current.target && m_completed.at(i).index == m_current.index) {
                m_completed.removeAt(i);
                break;
            }
        }
        m_completed.append(m_current);
        result.completed = true;
        result.image = m_current;
        m_current = Image();
        m_open = false;
    }
    return result;
}

QList<ImageReceiver::Image> ImageReceiver::takeCompleted()
{
    QList<Image> images;
    images.swap(m_completed);
    return images;
}

void ImageReceiver::abandonTransfer()
{
    m_open = false;
    m_current = Image();
    m_length = 0;
    m_nextBlock = 0;
}
