#pragma once
// The outgoing side of the line: a queue of byte segments written to the pty master,
// each not before its time, optionally at the rate of the slave's line settings.
// Never blocks and never sleeps: the event loop asks when to come back (a time, or the
// master becoming writable) and calls service() then. Event-loop thread only.
#include <QByteArray>

#include <chrono>
#include <deque>

class PtyLine;

class PacedWriter
{
public:
    using Clock = std::chrono::steady_clock;

    struct Segment
    {
        QByteArray bytes;
        Clock::time_point notBefore{};        // earliest start, absolute
        std::chrono::nanoseconds gapBefore{}; // pause after the previous segment has left
    };

    PacedWriter(PtyLine *line, bool pace);

    void enqueue(Segment segment);
    // Drops everything not yet written (a board reset stops its transmitter).
    void clear();
    bool idle() const { return m_queue.empty(); }

    // Writes whatever may leave at this moment.
    void service(Clock::time_point now);
    // The event loop waits for the master to become writable (the slave's input
    // buffer was full) ...
    bool waitsForWritable() const { return !m_queue.empty() && m_blocked; }
    // ... or until this time; false when nothing is due.
    bool nextWakeUp(Clock::time_point *when) const;

private:
    Clock::time_point headReadyAt() const;
    size_t sliceSize(size_t remaining, unsigned *baud, unsigned *bitsPerByte) const;

    PtyLine *m_line;
    bool m_pace;
    std::deque<Segment> m_queue;
    qint64 m_queuedBytes = 0;
    int m_headOffset = 0;       // bytes of the head segment already written
    bool m_headStarted = false; // m_headReadyAt is valid
    Clock::time_point m_headReadyAt{};
    Clock::time_point m_lastFinish{}; // when the previous segment's last byte left
    Clock::time_point m_lineFreeAt{}; // paced: when the line has sent all written bytes
    bool m_blocked = false;
};
