#pragma once
// Physical memory figures from /proc/meminfo.
#include "hostmetrics/performancerecords.h"
#include "hostroot.h"

#include <string_view>

namespace hm {
namespace performance {

class MemoryProbe
{
public:
    explicit MemoryProbe(const HostRoot &root);

    // MemTotal and MemAvailable in MiB; a figure the file lacks is 0.
    RAMInfo read() const;

    // The same from a /proc/meminfo text.
    static RAMInfo parse(std::string_view text);

private:
    const HostRoot &m_root;
};

} // namespace performance
} // namespace hm
