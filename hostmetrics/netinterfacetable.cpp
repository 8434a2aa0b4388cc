#include "netinterfacetable.h"

#include "recordtext.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <system_error>

namespace hm {
namespace performance {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMacChars = 17;

std::string interfaceFile(const std::string &name, const char *file)
{
    return "sys/class/net/" + name + "/" + file;
}

} // namespace

NetInterfaceTable::NetInterfaceTable(const HostRoot &root) : m_root(root) {}

std::optional<std::vector<NetInterface>> NetInterfaceTable::read() const
{
    std::error_code error;
    fs::directory_iterator entries(m_root.path("sys/class/net"), error);
    if (error) {
        return std::nullopt;
    }
    std::vector<NetInterface> table;
    for (const fs::directory_entry &entry : entries) {
        NetInterface row;
        row.name = entry.path().filename().string();
        // Entries without an index are not interfaces ("bonding_masters").
        const std::optional<std::uint64_t> index = m_root.readNumber(interfaceFile(row.name, "ifindex"));
        if (!index) {
            continue;
        }
        row.index = *index;
        const std::optional<std::string> address = m_root.readLine(interfaceFile(row.name, "address"));
        row.mac = address ? macText(*address) : std::string();
        row.pciBacked = pciBacked(row.name);
        row.description = baseDescription(row.name, row.index);
        table.push_back(std::move(row));
    }
    std::sort(table.begin(), table.end(),
              [](const NetInterface &a, const NetInterface &b) { return a.index < b.index; });

    // Two cards of one model share a name; number the later ones as "… #2", "… #3" so that a
    // description names one interface and throughput is never read from the wrong card.
    std::map<std::string, int> seen;
    for (NetInterface &row : table) {
        if (row.description.empty()) {
            continue;
        }
        const int count = ++seen[row.description];
        if (count > 1) {
            const std::string suffix = " #" + std::to_string(count);
            row.description =
                std::string(recordtext::utf8Prefix(row.description, kDescriptionBytes - suffix.size())) +
                suffix;
        }
    }
    return table;
}

NetInterfaceTable::Reading NetInterfaceTable::countersOf(std::string_view description) const
{
    Reading reading;
    const std::optional<std::vector<NetInterface>> table = read();
    if (!table) {
        return reading;
    }
    reading.tableRead = true;
    const auto row = std::find_if(table->begin(), table->end(),
                                  [&](const NetInterface &r) { return r.description == description; });
    if (row == table->end()) {
        return reading;
    }
    const std::optional<std::uint64_t> received =
        m_root.readNumber(interfaceFile(row->name, "statistics/rx_bytes"));
    const std::optional<std::uint64_t> sent =
        m_root.readNumber(interfaceFile(row->name, "statistics/tx_bytes"));
    if (received && sent) {
        reading.found = true;
        reading.name = row->name;
        reading.index = row->index;
        reading.counters = {*received, *sent};
    }
    return reading;
}

std::string NetInterfaceTable::macText(std::string_view sysfsAddress)
{
    std::string text;
    std::istringstream bytes{std::string(sysfsAddress)};
    std::string part;
    while (std::getline(bytes, part, ':')) {
        unsigned int value = 0;
        if (std::sscanf(part.c_str(), "%x", &value) != 1 || value > 0xFF) {
            return {};
        }
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", value);
        if (!text.empty()) {
            text += '-';
        }
        text += hex;
    }
    if (text.size() > kMacChars) {
        text.resize(kMacChars);
    }
    return text;
}

std::string NetInterfaceTable::baseDescription(const std::string &name, std::uint64_t index) const
{
    // The model name comes from the udev hardware database. hwdb.bin is a private binary trie
    // whose layout belongs to systemd, and libudev would be one more dependency; udev has already
    // looked the card up and keeps the answer as ID_MODEL_FROM_DATABASE in its data file for the
    // interface, so read that. Without udev (containers, minimal systems) the kernel driver's
    // name is the best description there is.
    if (const std::optional<std::string> data = m_root.readText("run/udev/data/n" + std::to_string(index))) {
        static constexpr std::string_view kKey = "E:ID_MODEL_FROM_DATABASE=";
        std::istringstream lines(*data);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.compare(0, kKey.size(), kKey) == 0 && line.size() > kKey.size()) {
                return std::string(
                    recordtext::utf8Prefix(std::string_view(line).substr(kKey.size()), kDescriptionBytes));
            }
        }
    }
    return HostRoot::linkTargetName(m_root.path(interfaceFile(name, "device/driver")));
}

bool NetInterfaceTable::pciBacked(const std::string &name) const
{
    std::error_code error;
    const fs::path device = fs::canonical(m_root.path(interfaceFile(name, "device")), error);
    if (error) {
        return false; // virtual interfaces have no device
    }
    const std::string subsystem = HostRoot::linkTargetName(device / "subsystem");
    if (subsystem == "pci") {
        return true;
    }
    // A virtio network card of a virtual machine hangs off a virtio device whose parent is the
    // PCI function; other systems enumerate it as a PCI adapter, and so do we. USB adapters
    // (also below a PCI host controller) and virtio over MMIO stay out.
    return subsystem == "virtio" && HostRoot::linkTargetName(device.parent_path() / "subsystem") == "pci";
}

} // namespace performance
} // namespace hm
