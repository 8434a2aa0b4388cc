#include "pacedwriter.h"

#include "ptyline.h"
#include "ptyspeed.h"
#include "simlog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Paced writes go out in slices of about this much line time, so that a reader sees a
// steady stream rather than bursts.
constexpr std::chrono::microseconds kSliceTime{2000};
// Lateness beyond this is not made up for (the process was stopped, say).
constexpr std::chrono::milliseconds kCatchUpLimit{20};
// Nobody reads a line whose backlog grows past this: further output is lost, as bytes
// sent into an unconnected line are.
constexpr qint64 kMaxQueuedBytes = 1 << 20;

} // namespace

PacedWriter::PacedWriter(PtyLine *line, bool pace) : m_line(line), m_pace(pace) {}

void PacedWriter::enqueue(Segment segment)
{
    if (segment.bytes.isEmpty()) {
        return;
    }
    if (m_queuedBytes + segment.bytes.size() > kMaxQueuedBytes) {
        qCWarning(lcSim) << "output backlog full, nobody reads the line; dropping" << segment.bytes.size()
                         << "bytes";
        return;
    }
    m_queuedBytes += segment.bytes.size();
    m_queue.push_back(std::move(segment));
}

void PacedWriter::clear()
{
    m_queue.clear();
    m_queuedBytes = 0;
    m_headOffset = 0;
    m_headStarted = false;
    m_blocked = false;
}

PacedWriter::Clock::time_point PacedWriter::headReadyAt() const
{
    if (m_headStarted) {
        return m_headReadyAt;
    }
    const Segment &head = m_queue.front();
    return std::max(head.notBefore, m_lastFinish + head.gapBefore);
}

bool PacedWriter::nextWakeUp(Clock::time_point *when) const
{
    if (m_queue.empty() || m_blocked) {
        return false;
    }
    *when = headReadyAt();
    if (m_pace) {
        *when = std::max(*when, m_lineFreeAt);
    }
    return true;
}

size_t PacedWriter::sliceSize(size_t remaining, unsigned *baud, unsigned *bitsPerByte) const
{
    *baud = 0;
    LineSpeed speed;
    // Read before every slice: the program may change the rate at any time.
    if (!m_pace || !readLineSpeed(m_line->masterFd(), &speed)) {
        return remaining;
    }
    *baud = speed.baud;
    *bitsPerByte = speed.bitsPerByte;
    const qint64 perSlice = qint64(speed.baud) * kSliceTime.count() / (qint64(speed.bitsPerByte) * 1000000);
    return std::min(remaining, size_t(std::max<qint64>(1, perSlice)));
}

void PacedWriter::service(Clock::time_point now)
{
    while (!m_queue.empty() && m_line->isOpen()) {
        if (!m_headStarted) {
            m_headReadyAt = headReadyAt();
            m_headStarted = true;
        }
        if (now < m_headReadyAt || (m_pace && now < m_lineFreeAt)) {
            return;
        }
        Segment &head = m_queue.front();
        unsigned baud = 0;
        unsigned bitsPerByte = 0;
        const size_t slice = sliceSize(size_t(head.bytes.size() - m_headOffset), &baud, &bitsPerByte);
        const ssize_t written = m_line->write(head.bytes.constData() + m_headOffset, slice);
        if (written < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                m_blocked = true;
            } else if (errno != EINTR) {
                qCWarning(lcSim) << "write to the line failed:" << std::strerror(errno);
                clear();
            }
            return;
        }
        m_blocked = false;
        if (baud > 0) {
            const auto lineTime =
                std::chrono::nanoseconds(qint64(written) * bitsPerByte * 1000000000LL / baud);
            // Waking up late (a busy machine) must not slow the line down: the slice counts
            // as started when it was due, and the loop catches up on the time lost.
            const Clock::time_point due = std::max(m_headReadyAt, m_lineFreeAt);
            const Clock::time_point start = now - due < kCatchUpLimit ? due : now;
            m_lineFreeAt = start + lineTime;
        }
        m_headOffset += int(written);
        m_queuedBytes -= written;
        if (m_headOffset >= head.bytes.size()) {
            m_queue.pop_front();
            m_headOffset = 0;
            m_headStarted = false;
            m_lastFinish = baud > 0 ? m_lineFreeAt : now;
        }
    }
}
