#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class EquipmentAlarmDataModel;
namespace hm {
namespace performance {
class HMPerformanceLibrary;
}
} // namespace hm

// Measures what the host reports carry: CPU, GPU, memory and disk load, the host
// address, the capture inputs and the data ports, and reads the operator's alarm
// settings. Shared by the alarm reporters and the command line's monitor.
//
// Threads: the resource figures (sampleResources, refreshNameLookup) belong to one
// thread, which also owns the cached name lookup; sampleInputsAndPorts and readSettings
// keep no state and may run on another.
class HostSampler
{
public:
    // Where the figures are read (tests point them at recorded trees).
    struct Sources
    {
        QString procRoot = QStringLiteral("/"); // proc/stat, proc/meminfo
        QString mountsTable = QStringLiteral("/proc/self/mounts");
        QString videoDevices = QStringLiteral("/dev"); // video capture nodes
        QString netRoot = QStringLiteral("/");         // sys/class/net, run/udev/data
        QString userSettingsFile;                      // empty: the user settings file
        QString programConfigFile; // empty: the program configuration (the alarm defaults)
    };
    static constexpr int CpuWindowMs = 1000;
    // How long a name lookup of the host address is kept.
    static constexpr std::chrono::seconds NameLookupLifetime{60};

    // performance: the GPU figures; must outlive the sampler.
    HostSampler(const Sources &sources, const hm::performance::HMPerformanceLibrary &performance);

    // The host name's address, needed only when no interface has one; the resolver may
    // wait for a name server, so this runs outside the device-link lock and its answer is
    // kept for NameLookupLifetime.
    void refreshNameLookup();
    // CPU over a window of CpuWindowMs (sleep(ms) returns false when stopped, which ends
    // the sample with false), GPU, memory, disk and the host address (255s when there is
    // none). A figure that cannot be read keeps the copy's value.
    bool sampleResources(EquipmentAlarmDataModel &copy, const std::function<bool(int)> &sleep);
    // Capture inputs and data port links.
    void sampleInputsAndPorts(EquipmentAlarmDataModel &copy) const;
    // The operator's alarm settings (read afresh: the alarm page may have changed them).
    // A missing or unusable value falls back to the program configuration's, a threshold
    // outside the alarm page's limits is moved into them; each repair is logged as a
    // warning once per run, naming the key.
    void readSettings(EquipmentAlarmDataModel &copy) const;

    const Sources &sources() const { return m_sources; }

private:
    Sources m_sources;
    const hm::performance::HMPerformanceLibrary &m_performance;
    std::optional<QStringList> m_nameAddress;
    std::chrono::steady_clock::time_point m_nameLookupAt{};
    bool m_nameLookedUp = false;
};
