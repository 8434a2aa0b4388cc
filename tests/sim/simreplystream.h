#pragma once
// Reply frames (head BB 55) cut from what kestrel-sim sends, for the tests that talk to
// it over its pseudo-terminal. Cut by the test itself, so the program's decoder is not
// what is being relied on.
#include "systemcomm/embframelayout.h"

#include <QByteArray>
#include <QList>

namespace SimTesting {

inline quint32 le(const QByteArray &bytes, int offset, int count)
{
    quint32 value = 0;
    for (int i = 0; i < count; ++i) {
        value |= quint32(quint8(bytes.at(offset + i))) << (8 * i);
    }
    return value;
}

// One frame the chassis sent, cut from the stream by the test itself.
struct Reply
{
    quint32 cmdCode = 0;
    quint16 errCode = 0;
    bool isWrite = false;
    QByteArray data;
    bool checksumOk = false;
    QByteArray raw;
};

// Cuts BB 55 frames out of a byte stream; bytes before a head are counted as noise.
class ReplyStream
{
public:
    void append(const QByteArray &bytes)
    {
        using namespace EmbFrame;
        m_buffer += bytes;
        for (;;) {
            const int start = m_buffer.indexOf(QByteArray::fromHex("bb55"));
            if (start < 0) {
                const bool keep = m_buffer.endsWith(char(kReplyHead0));
                noise += m_buffer.size() - (keep ? 1 : 0);
                m_buffer = keep ? m_buffer.right(1) : QByteArray();
                return;
            }
            noise += start;
            m_buffer.remove(0, start);
            if (m_buffer.size() < kBaseHeaderLength) {
                return;
            }
            const int length = int(le(m_buffer, kOffsetFrameLength, 2)) + kLengthFieldBias;
            if (m_buffer.size() < length) {
                return;
            }
            Reply reply;
            reply.raw = m_buffer.left(length);
            m_buffer.remove(0, length);
            if (length >= kTemplateLength) {
                reply.cmdCode = le(reply.raw, kOffsetCmdCode, 4);
                reply.errCode = quint16(le(reply.raw, kOffsetErrCode, 2));
                reply.isWrite = (quint8(reply.raw.at(kOffsetRequestHead)) & kFlagWrite) != 0;
                reply.data = reply.raw.mid(kOffsetData, int(le(reply.raw, kOffsetDataLength, 2)));
                quint32 sum = 0;
                for (int i = 0; i < length - kChecksumLength; ++i) {
                    sum += quint8(reply.raw.at(i));
                }
                reply.checksumOk = quint16(sum) == quint16(le(reply.raw, length - kChecksumLength, 2));
            }
            replies.append(reply);
        }
    }

    QList<Reply> replies;
    int noise = 0;

private:
    QByteArray m_buffer;
};

} // namespace SimTesting
