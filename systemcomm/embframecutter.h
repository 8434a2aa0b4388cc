#pragma once
// Cuts complete EMB reply frames out of a byte stream that arrives in arbitrary chunks.
//
// The cutter works on a buffer it does not own (the EMB decoder's reassembly buffer) and
// keeps no state of its own besides the trace switch; the caller serialises access to
// the buffer. Bytes before a reply head are dropped up to the next head, and a frame
// length outside 32..8192 bytes counts as a false head, so the buffer never holds more
// than one largest frame plus the chunk just appended before it yields a frame or
// drops bytes.
#include "systemcomm/embframelayout.h"

#include <QByteArray>

class EmbFrameCutter
{
public:
    enum Status
    {
        Incomplete = 0,       // no frame yet (bytes kept for later, or dropped)
        Complete = 1,         // one frame; the buffer is empty
        CompleteWithRest = 2, // one frame; more bytes wait in the buffer
    };

    struct Result
    {
        Status status = Incomplete;
        QByteArray frame; // set for Complete and CompleteWithRest
    };

    // Shortest and longest frame the chassis sends: a reply without data, and the
    // largest frame either side can build.
    static constexpr int kShortestFrame = EmbFrame::kTemplateLength; // 32
    static constexpr int kLongestFrame = EmbFrame::kFrameCapacity;   // 8192

    explicit EmbFrameCutter(QByteArray &buffer);

    // Appends chunk (which may be empty) to the buffer and cuts at most one frame from
    // its front. Call again with an empty chunk while the status is CompleteWithRest.
    Result getCompletePacket(const QByteArray &chunk);

    // The hex dumps of every chunk and of the buffer (Qt debug lines); on by default.
    void setTraceEnabled(bool enabled) { m_trace = enabled; }

private:
    bool startsWithHead() const;
    // Drops the bytes before the next reply head; keeps a last 0xBB, which may be the
    // first byte of a head still arriving.
    void dropToNextHead();

    QByteArray &m_buffer;
    bool m_trace = true;
};
