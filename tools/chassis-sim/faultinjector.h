#pragma once
// The line faults chosen on the command line: dropped replies, garbage before frames,
// chunked writes, a late handshake, a hang-up after a number of frames, and the
// firmware-block faults (by block number, in every transfer). Event-loop thread only.
#include "pacedwriter.h"

#include <QByteArray>
#include <QMap>
#include <QSet>

#include <vector>

struct SimOptions;

class FaultInjector
{
public:
    explicit FaultInjector(const SimOptions &options);

    // Counts a reply about to be sent; true when this one is to be dropped.
    bool dropReply();
    // Counts a received frame; true once the line is to be hung up after it.
    bool hangUpAfterFrame();
    // Noise to put before an EMB frame (never the reply head's first byte, so the frame
    // behind it stays findable).
    QByteArray garbage();
    // How bytes leave: in chunks with a pause between them, the first not before
    // notBefore.
    std::vector<PacedWriter::Segment> segments(const QByteArray &bytes,
                                               PacedWriter::Clock::time_point notBefore) const;
    std::chrono::milliseconds handshakeDelay() const { return m_handshakeDelay; }

    // The error code to refuse firmware block `number` with; 0 when it is not refused.
    quint16 blockRefusal(quint32 number) const { return m_refuseBlocks.value(number, 0); }
    // Block `number` is stored but gets no answer.
    bool dropsBlockAnswer(quint32 number) const { return m_dropAckBlocks.contains(number); }
    // The line hangs up as block `number` arrives.
    bool hangsUpAtBlock(quint32 number) const { return m_closeDuringBlocks.contains(number); }

private:
    int m_dropEvery;
    int m_garbage;
    int m_chunk;
    std::chrono::milliseconds m_chunkGap;
    std::chrono::milliseconds m_handshakeDelay;
    int m_closeAfter;
    QMap<quint32, quint16> m_refuseBlocks;
    QSet<quint32> m_dropAckBlocks;
    QSet<quint32> m_closeDuringBlocks;
    int m_replies = 0;
    int m_frames = 0;
    quint32 m_noiseState = 0x2545F491; // fixed seed: runs are repeatable
};
