#pragma once
// The incoming side of the line under --pace. The program's bytes cross the pty at
// once, but a real line delivers them one after the other at its rate, so a request
// counts as received only when its last byte would have arrived. This keeps the time
// at which the line has delivered everything read so far. Event-loop thread only.
#include <chrono>
#include <cstddef>

class PtyLine;

class InboundPacer
{
public:
    using Clock = std::chrono::steady_clock;

    InboundPacer(const PtyLine *line, bool pace);

    // Counts `count` bytes read at `now`; returns when the last of them would have
    // arrived at the slave's current rate (`now` when not pacing or the line has no rate).
    Clock::time_point arrived(size_t count, Clock::time_point now);

private:
    const PtyLine *m_line;
    bool m_pace;
    Clock::time_point m_freeAt{};
};
