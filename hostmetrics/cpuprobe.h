#pragma once
// The processor name from /proc/cpuinfo and the processor load from two /proc/stat readings.
#include "hostroot.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace hm {
namespace performance {

class CpuProbe
{
public:
    // Cumulative times of the aggregate "cpu" line, in clock ticks, grouped the way the load
    // formula needs them: kernel time includes idle time.
    struct Times
    {
        std::uint64_t idle = 0;
        std::uint64_t kernel = 0;
        std::uint64_t user = 0;
    };

    CpuProbe(const HostRoot &root, std::function<void(std::chrono::milliseconds)> sleep);

    // The first "model name" of /proc/cpuinfo, trimmed; empty when there is none.
    std::string processorName() const;
    // Load in percent over one second, truncated; 0 when /proc/stat cannot be read.
    std::uint64_t load() const;

    // The times of the "cpu" line of a /proc/stat text; nullopt when it has none.
    static std::optional<Times> parseStat(std::string_view text);
    // 100 - Δidle / (Δkernel + Δuser) × 100, truncated to 0..100; 0 when no time passed.
    static std::uint64_t loadPercent(const Times &before, const Times &after);

private:
    const HostRoot &m_root;
    std::function<void(std::chrono::milliseconds)> m_sleep;
};

} // namespace performance
} // namespace hm
