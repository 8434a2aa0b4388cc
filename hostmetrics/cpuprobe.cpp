#include "cpuprobe.h"

#include <sstream>

namespace hm {
namespace performance {

namespace {

constexpr std::chrono::milliseconds kSamplePeriod{1000};

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A counter that went backwards (iowait is known to on some kernels) adds nothing.
std::uint64_t delta(std::uint64_t before, std::uint64_t after)
{
    return after > before ? after - before : 0;
}

} // namespace

CpuProbe::CpuProbe(const HostRoot &root, std::function<void(std::chrono::milliseconds)> sleep)
    : m_root(root), m_sleep(std::move(sleep))
{
}

std::string CpuProbe::processorName() const
{
    const std::optional<std::string> text = m_root.readText("proc/cpuinfo");
    if (!text) {
        return {};
    }
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || trimmed(std::string_view(line).substr(0, colon)) != "model name") {
            continue;
        }
        return std::string(trimmed(std::string_view(line).substr(colon + 1)));
    }
    return {};
}

std::uint64_t CpuProbe::load() const
{
    const std::optional<std::string> first = m_root.readText("proc/stat");
    const std::optional<Times> before = first ? parseStat(*first) : std::nullopt;
    if (!before) {
        return 0;
    }
    m_sleep(kSamplePeriod);
    const std::optional<std::string> second = m_root.readText("proc/stat");
    const std::optional<Times> after = second ? parseStat(*second) : std::nullopt;
    if (!after) {
        return 0;
    }
    return loadPercent(*before, *after);
}

std::optional<CpuProbe::Times> CpuProbe::parseStat(std::string_view text)
{
    // "cpu  user nice system idle iowait irq softirq steal guest guest_nice"; older kernels
    // stop after fewer columns. guest and guest_nice are already counted in user and nice.
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string label;
        fields >> label;
        if (label != "cpu") {
            continue;
        }
        std::uint64_t column[8] = {};
        int count = 0;
        while (count < 8 && fields >> column[count]) {
            ++count;
        }
        if (count < 4) {
            return std::nullopt;
        }
        const std::uint64_t user = column[0], nice = column[1], system = column[2], idle = column[3];
        const std::uint64_t iowait = column[4], irq = column[5], softirq = column[6], steal = column[7];
        Times times;
        // Waiting for I/O is idle time; time stolen by the hypervisor was not ours to use, so it
        // counts as busy like the kernel's own work.
        times.idle = idle + iowait;
        times.kernel = times.idle + system + irq + softirq + steal;
        times.user = user + nice;
        return times;
    }
    return std::nullopt;
}

std::uint64_t CpuProbe::loadPercent(const Times &before, const Times &after)
{
    const std::uint64_t idle = delta(before.idle, after.idle);
    const std::uint64_t total = delta(before.kernel, after.kernel) + delta(before.user, after.user);
    if (total == 0) {
        return 0;
    }
    const double load = 100.0 - static_cast<double>(idle) / static_cast<double>(total) * 100.0;
    if (load <= 0.0) {
        return 0;
    }
    if (load >= 100.0) {
        return 100;
    }
    return static_cast<std::uint64_t>(load);
}

} // namespace performance
} // namespace hm
