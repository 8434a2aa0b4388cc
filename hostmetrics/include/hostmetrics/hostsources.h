#pragma once
// Where the host performance library reads its figures from. The defaults are the running
// system; tests point the library at a recorded file tree and replace the waits and the
// address list, so that every probe runs on fixtures without sleeping.
#include "hostmetrics/nvmlfunctions.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace hm {
namespace performance {

// One IPv4 address of a network interface, as dotted-decimal texts.
struct InterfaceAddress
{
    std::string interfaceName;
    std::string address;
    std::string mask;
};

struct HostSources
{
    // Prefix of every system file read (proc/…, sys/…, run/udev/…).
    std::string root = "/";
    // Waits between the two readings of a sample; empty means a real sleep of the calling thread.
    std::function<void(std::chrono::milliseconds)> sleep;
    // The IPv4 addresses of all interfaces in system order; empty means getifaddrs().
    std::function<std::vector<InterfaceAddress>()> ipv4Addresses;
    // The NVML library loaded at construction, unless nvml is given.
    std::string nvmlLibrary = "libnvidia-ml.so.1";
    // Entry points to use instead of loading nvmlLibrary.
    std::optional<NvmlFunctions> nvml;
};

} // namespace performance
} // namespace hm
