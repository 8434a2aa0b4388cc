#include "memoryprobe.h"

#include <optional>
#include <sstream>
#include <string>

namespace hm {
namespace performance {

namespace {

// The figures are in KiB ("MemTotal:  16777216 kB"); bytes shifted right by 20 is KiB shifted
// right by 10, which cannot overflow where converting to bytes first could.
std::optional<std::uint64_t> mebibytes(const std::string &line, std::string_view key)
{
    if (line.compare(0, key.size(), key) != 0) {
        return std::nullopt;
    }
    std::istringstream fields(line.substr(key.size()));
    std::uint64_t kib = 0;
    if (!(fields >> kib)) {
        return std::nullopt;
    }
    return kib >> 10;
}

} // namespace

MemoryProbe::MemoryProbe(const HostRoot &root) : m_root(root) {}

RAMInfo MemoryProbe::read() const
{
    const std::optional<std::string> text = m_root.readText("proc/meminfo");
    return text ? parse(*text) : RAMInfo{};
}

RAMInfo MemoryProbe::parse(std::string_view text)
{
    RAMInfo info{};
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        if (const std::optional<std::uint64_t> total = mebibytes(line, "MemTotal:")) {
            info.totalMB = *total;
        } else if (const std::optional<std::uint64_t> available = mebibytes(line, "MemAvailable:")) {
            info.availableMB = *available;
        }
    }
    return info;
}

} // namespace performance
} // namespace hm
