/*
 * Cuts complete EMB reply frames out of a byte stream kept in a buffer the caller owns. Each call
 * appends the chunk, discards bytes up to a reply head and reads the frame length field. It
 * returns at most one frame; bytes after that frame stay buffered for the next call.
 */
#include "systemcomm/embframecutter.h"

#include "applog/applogmacros.h"
#include "systemcomm/embframelayout.h"

#include <QtDebug>

using namespace EmbFrame;

namespace {

QString hexText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

const char kReplyHead[] = {char(kReplyHead0), char(kReplyHead1)};

} // namespace

// Held by reference, so the caller's buffer must outlive the cutter, and clearing it resets the
// stream.
EmbFrameCutter::EmbFrameCutter(QByteArray &buffer) : m_buffer(buffer) {}

EmbFrameCutter::Result EmbFrameCutter::getCompletePacket(const QByteArray &chunk)
{
    if (m_trace)
        qDebug().noquote() << "[decoder] partPacket: " + hexText(chunk);
    m_buffer.append(chunk);
    if (m_trace)
        qDebug().noquote() << "[decoder] part: " + hexText(m_buffer);

    Result result;
    for (;;) {
        // Holds off until the head and the length field can both be read.
        if (m_buffer.size() < EmbFrame::kMinFrameLength)
            return result;
        if (!startsWithHead()) {
            KLOG_ERROR("part[0] != 0xBB || part[1] != 0x55, {}, {}", int(quint8(m_buffer.at(0))),
                       int(quint8(m_buffer.at(1))));
            dropToNextHead();
            continue;
        }
        // Computed in 16 bits as the chassis does: a field of 0xFFF6 or more wraps below 10.
        const quint16 field = quint16(quint8(m_buffer.at(kOffsetFrameLength)) |
                                      (quint8(m_buffer.at(kOffsetFrameLength + 1)) << 8));
        // The length is (field + kLengthFieldBias) mod 65536, the inverse of what the packer
        // writes.
        const int length = quint16(field + kLengthFieldBias);
        if (length < kShortestFrame || length > kLongestFrame) {
            qWarning("[decoder] frame length field %u gives %d bytes, not a frame; resynchronising",
                     unsigned(field), length);
            // Only the two head bytes are dropped, so a real head inside the supposed frame is
            // found on the next pass.
            m_buffer.remove(0, 2);
            continue;
        }
        // A buffer holding exactly one frame is returned whole, without copying a slice.
        if (m_buffer.size() == length) {
            result.status = Complete;
            result.frame = m_buffer;
            m_buffer.clear();
            return result;
        }
        if (m_buffer.size() < length) {
            if (m_trace)
                qDebug() << "part.size() < len" << m_buffer.size() << length;
            return result;
        }
        // One frame per call; calling again, even with an empty chunk, cuts the rest.
        result.status = CompleteWithRest;
        result.frame = m_buffer.left(length);
        m_buffer.remove(0, length);
        if (m_trace)
            qDebug().noquote() << "[decoder] Redundant: " + hexText(m_buffer);
        return result;
    }
}

bool EmbFrameCutter::startsWithHead() const
{
    return quint8(m_buffer.at(kOffsetHead0)) == kReplyHead0 &&
           quint8(m_buffer.at(kOffsetHead1)) == kReplyHead1;
}

void EmbFrameCutter::dropToNextHead()
{
    const int next = m_buffer.indexOf(QByteArray::fromRawData(kReplyHead, 2), 1);
    if (next > 0) {
        m_buffer.remove(0, next);
    } else if (quint8(m_buffer.at(m_buffer.size() - 1)) == kReplyHead0) {
        m_buffer.remove(0, m_buffer.size() - 1);
    } else {
        m_buffer.clear();
    }
}
