#pragma once
// Samples the host PC: processor name and load, physical memory, NVIDIA GPUs and the physical
// network adapters with their throughput.
//
// Construction takes a snapshot of the adapters (later getAllNetCardInfo calls list those) and
// loads NVML once; every other figure is read afresh on each call. The getters keep no shared
// state and may be called from any thread; getCPUPerformInfos and getNetCardPerformInfo block
// the calling thread for their one-second sample. Nothing here throws: a figure the host lacks
// comes back as a zero record or an empty list.
#include "hostmetrics/hostmetrics_export.h"
#include "hostmetrics/hostsources.h"
#include "hostmetrics/performancerecords.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace hm {
namespace performance {

class HOSTMETRICS_EXPORT HMPerformanceLibrary
{
public:
    // Samples the running system.
    HMPerformanceLibrary();
    // Samples what sources name (a fixture tree, injected waits and addresses, a fake NVML).
    explicit HMPerformanceLibrary(HostSources sources);
    ~HMPerformanceLibrary();

    // One owner of the snapshot and of the NVML reference.
    HMPerformanceLibrary(const HMPerformanceLibrary &) = delete;
    HMPerformanceLibrary &operator=(const HMPerformanceLibrary &) = delete;

    // The PCI-backed adapters of the snapshot with an IPv4 address, in interface index order.
    std::vector<NetCardInfo> getAllNetCardInfo() const;
    // One entry for the whole processor; takes one second.
    std::list<CPUInfo> getCPUPerformInfos() const;
    // The host name in UTF-8; empty when it cannot be read.
    std::string getComputerName() const;
    // Traffic of the interface whose description equals card.description over one second.
    NetWorkCardTRInfo getNetCardPerformInfo(const NetCardInfo &card) const;
    // One entry per NVIDIA GPU; empty without a driver or when any query fails.
    std::list<NVGPUInfo> getNvGUPPerformInfos() const;
    // Installed and available physical memory.
    RAMInfo getRAMPerFormInfo() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace performance
} // namespace hm
