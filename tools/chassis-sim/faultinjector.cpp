#include "faultinjector.h"

#include "simoptions.h"
#include "systemcomm/embframelayout.h"

FaultInjector::FaultInjector(const SimOptions &options)
    : m_dropEvery(options.dropEvery), m_garbage(options.garbage), m_chunk(options.chunk),
      m_chunkGap(options.chunkGapMs), m_handshakeDelay(options.handshakeDelayMs),
      m_closeAfter(options.closeAfter), m_refuseBlocks(options.refuseBlocks),
      m_dropAckBlocks(options.dropAckBlocks), m_closeDuringBlocks(options.closeDuringBlocks)
{
}

bool FaultInjector::dropReply()
{
    ++m_replies;
    return m_dropEvery > 0 && m_replies % m_dropEvery == 0;
}

bool FaultInjector::hangUpAfterFrame()
{
    ++m_frames;
    return m_closeAfter > 0 && m_frames >= m_closeAfter;
}

QByteArray FaultInjector::garbage()
{
    QByteArray noise;
    noise.reserve(m_garbage);
    while (noise.size() < m_garbage) {
        // xorshift32
        m_noiseState ^= m_noiseState << 13;
        m_noiseState ^= m_noiseState >> 17;
        m_noiseState ^= m_noiseState << 5;
        const quint8 byte = quint8(m_noiseState);
        if (byte != EmbFrame::kReplyHead0) {
            noise.append(char(byte));
        }
    }
    return noise;
}

std::vector<PacedWriter::Segment> FaultInjector::segments(const QByteArray &bytes,
                                                          PacedWriter::Clock::time_point notBefore) const
{
    std::vector<PacedWriter::Segment> result;
    if (m_chunk <= 0) {
        result.push_back({bytes, notBefore, {}});
        return result;
    }
    for (int offset = 0; offset < bytes.size(); offset += m_chunk) {
        PacedWriter::Segment segment;
        segment.bytes = bytes.mid(offset, m_chunk);
        segment.notBefore = notBefore;
        if (offset > 0) {
            segment.gapBefore = m_chunkGap;
        }
        result.push_back(std::move(segment));
    }
    return result;
}
