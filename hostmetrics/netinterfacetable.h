#pragma once
// The current network interface table, read from /sys/class/net (one folder per interface) and
// the udev database under /run/udev/data.
#include "hostroot.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hm {
namespace performance {

// One row of the interface table.
struct NetInterface
{
    std::string name;        // "enp3s0"
    std::uint64_t index = 0; // the kernel's interface index
    std::string description; // unique within the table; empty for a virtual interface
    std::string mac;         // "00-1B-21-3A-4F-5C"; empty without a hardware address
    bool pciBacked = false;  // a PCI function stands behind it
};

class NetInterfaceTable
{
public:
    // Room for a description in the records, without the terminator.
    static constexpr std::size_t kDescriptionBytes = 131;

    // Byte counters of one interface.
    struct Counters
    {
        std::uint64_t received = 0;
        std::uint64_t sent = 0;
    };

    // One look at the counters of the interface with a given description.
    struct Reading
    {
        bool tableRead = false; // the interface list could be read at all
        bool found = false;     // an interface with that description had readable counters
        std::string name;       // which interface that was
        std::uint64_t index = 0;
        Counters counters;
    };

    explicit NetInterfaceTable(const HostRoot &root);

    // All interfaces in index order; nullopt when the interface list cannot be read.
    std::optional<std::vector<NetInterface>> read() const;
    // The counters of the first interface whose description equals description.
    Reading countersOf(std::string_view description) const;

    // "00-1B-21-3A-4F-5C" from the sysfs text "00:1b:21:3a:4f:5c", cut to 17 characters.
    static std::string macText(std::string_view sysfsAddress);

private:
    std::string baseDescription(const std::string &name, std::uint64_t index) const;
    bool pciBacked(const std::string &name) const;

    const HostRoot &m_root;
};

} // namespace performance
} // namespace hm
