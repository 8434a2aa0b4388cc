#include "inboundpacer.h"

#include "ptyline.h"
#include "ptyspeed.h"

#include <algorithm>
#include <cstdint>

InboundPacer::InboundPacer(const PtyLine *line, bool pace) : m_line(line), m_pace(pace) {}

InboundPacer::Clock::time_point InboundPacer::arrived(size_t count, Clock::time_point now)
{
    LineSpeed speed;
    // Read at every call: the program may change the rate at any time.
    if (!m_pace || !m_line->isOpen() || !readLineSpeed(m_line->masterFd(), &speed)) {
        return now;
    }
    const auto lineTime =
        std::chrono::nanoseconds(std::int64_t(count) * speed.bitsPerByte * 1000000000LL / speed.baud);
    m_freeAt = std::max(now, m_freeAt) + lineTime;
    return m_freeAt;
}
