#include "hostmetrics/hmperformancelibrary.h"

#include "cpuprobe.h"
#include "hostroot.h"
#include "memoryprobe.h"
#include "netinterfacetable.h"
#include "nvmlgpuprobe.h"
#include "recordtext.h"
#include "systemaddresses.h"

#include <cstring>
#include <thread>

namespace hm {
namespace performance {

namespace {

constexpr std::chrono::milliseconds kSamplePeriod{1000};

// An interface of the snapshot with the IPv4 addresses it had at that moment.
struct SnapshotAdapter
{
    NetInterface interface;
    std::vector<InterfaceAddress> addresses;
};

std::vector<SnapshotAdapter> takeSnapshot(const HostRoot &root, const HostSources &sources)
{
    const std::optional<std::vector<NetInterface>> table = NetInterfaceTable(root).read();
    if (!table) {
        return {};
    }
    const std::vector<InterfaceAddress> addresses =
        sources.ipv4Addresses ? sources.ipv4Addresses() : systemIpv4Addresses();
    std::vector<SnapshotAdapter> snapshot;
    for (const NetInterface &row : *table) {
        SnapshotAdapter adapter{row, {}};
        for (const InterfaceAddress &address : addresses) {
            if (address.interfaceName == row.name) {
                adapter.addresses.push_back(address);
            }
        }
        snapshot.push_back(std::move(adapter));
    }
    return snapshot;
}

// Listed: a PCI device behind it and an IPv4 address, none of them the unassigned 0.0.0.0.
bool listed(const SnapshotAdapter &adapter)
{
    if (!adapter.interface.pciBacked || adapter.addresses.empty()) {
        return false;
    }
    for (const InterfaceAddress &address : adapter.addresses) {
        if (address.address == "0.0.0.0") {
            return false;
        }
    }
    return true;
}

std::string_view fieldText(const char *field, std::size_t size)
{
    return std::string_view(field, strnlen(field, size));
}

} // namespace

// Owned by the library object; read-only after construction, so the const getters may run on
// any thread at once.
struct HMPerformanceLibrary::State
{
    explicit State(HostSources from)
        : sources(std::move(from)), root(sources.root), adapters(takeSnapshot(root, sources)),
          gpu(sources.nvmlLibrary, sources.nvml)
    {
        if (!sources.sleep) {
            sources.sleep = [](std::chrono::milliseconds period) { std::this_thread::sleep_for(period); };
        }
    }

    HostSources sources;
    HostRoot root;
    // Declared before gpu: the snapshot is taken before NVML is initialised and freed after it
    // is unloaded.
    std::vector<SnapshotAdapter> adapters;
    NvmlGpuProbe gpu;
};

HMPerformanceLibrary::HMPerformanceLibrary() : HMPerformanceLibrary(HostSources{}) {}

HMPerformanceLibrary::HMPerformanceLibrary(HostSources sources)
    : m_state(std::make_unique<State>(std::move(sources)))
{
}

HMPerformanceLibrary::~HMPerformanceLibrary() = default;

std::vector<NetCardInfo> HMPerformanceLibrary::getAllNetCardInfo() const
{
    const std::u16string computerName = recordtext::utf8ToUtf16(getComputerName());
    std::vector<NetCardInfo> cards;
    for (const SnapshotAdapter &adapter : m_state->adapters) {
        if (!listed(adapter)) {
            continue;
        }
        NetCardInfo card{};
        recordtext::copyUtf8(card.adapterName, adapter.interface.name);
        recordtext::copyUtf8(card.description, adapter.interface.description);
        recordtext::copyUtf8(card.mac, adapter.interface.mac);
        recordtext::copyUtf8(card.ipAddress, adapter.addresses.front().address);
        recordtext::copyUtf8(card.ipMask, adapter.addresses.front().mask);
        recordtext::copyUtf16(card.computerName, sizeof card.computerName / sizeof(char16_t), computerName);
        cards.push_back(card);
    }
    return cards;
}

std::list<CPUInfo> HMPerformanceLibrary::getCPUPerformInfos() const
{
    const CpuProbe probe(m_state->root, m_state->sources.sleep);
    CPUInfo info{};
    info.index = 0;
    recordtext::copyUtf8(info.name, probe.processorName());
    info.usage = probe.load();
    return {info};
}

std::string HMPerformanceLibrary::getComputerName() const
{
    const std::optional<std::string> name = m_state->root.readLine("proc/sys/kernel/hostname");
    return name ? *name : std::string();
}

NetWorkCardTRInfo HMPerformanceLibrary::getNetCardPerformInfo(const NetCardInfo &card) const
{
    NetWorkCardTRInfo info{};
    const std::string key(fieldText(card.description, sizeof card.description));
    if (key.empty()) {
        return info;
    }
    const NetInterfaceTable table(m_state->root);
    const NetInterfaceTable::Reading before = table.countersOf(key);
    if (!before.tableRead) {
        return info;
    }
    std::memcpy(info.description, card.description, sizeof info.description);
    m_state->sources.sleep(kSamplePeriod);
    const NetInterfaceTable::Reading after = table.countersOf(key);
    // The counters are 64 bits wide and do not wrap in practice; one that went backwards means
    // the interface was reset or re-created in between, and the traffic of that second is
    // unknown, so it counts as none. So does an interface that came or went during the sample,
    // and a description that moved to another card (the first of two alike went away).
    if (before.found && after.found && before.name == after.name && before.index == after.index) {
        const NetInterfaceTable::Counters &a = before.counters;
        const NetInterfaceTable::Counters &b = after.counters;
        info.receivedKB = b.received >= a.received ? (b.received - a.received) >> 10 : 0;
        info.sentKB = b.sent >= a.sent ? (b.sent - a.sent) >> 10 : 0;
    }
    return info;
}

std::list<NVGPUInfo> HMPerformanceLibrary::getNvGUPPerformInfos() const
{
    return m_state->gpu.gpus();
}

RAMInfo HMPerformanceLibrary::getRAMPerFormInfo() const
{
    return MemoryProbe(m_state->root).read();
}

} // namespace performance
} // namespace hm
