/*
 * Samples the host into an EquipmentAlarmDataModel copy. It measures CPU load over a sleep window,
 * the highest GPU utilization, memory and disk use, an IPv4 address, capture inputs and data-port
 * links, and reads the alarm settings. All paths come from m_sources, so other roots can be given.
 * refreshNameLookup caches a name-based address ahead of sampleResources, which falls back to it
 * when no interface reports an address.
 */
#include "systemcontrol/hostsampler.h"

#include "common/appfolders.h"
#include "datamodel/equipmentalarmdatamodel.h"
#include "datamodel/inforofconfig.h"
#include "datamodel/usersettings.h"
#include "platform/captureinputs.h"
#include "platform/hostresources.h"
#include "platform/networkports.h"
#include "systemcontrol/alarmreports.h"

#include <hostmetrics/hmperformancelibrary.h>

#include <QDebug>

#include <QSet>

#include <algorithm>
#include <memory>
#include <mutex>

HostSampler::HostSampler(const Sources &sources, const hm::performance::HMPerformanceLibrary &performance)
    : m_sources(sources), m_performance(performance)
{
}

// Does nothing while an interface gives an address. Otherwise it repeats the name lookup at most
// once per NameLookupLifetime, and a failed lookup is cached too.
void HostSampler::refreshNameLookup()
{
    if (HostResources::interfaceIpv4Parts())
        return;
    const auto now = std::chrono::steady_clock::now();
    if (m_nameLookedUp && now - m_nameLookupAt < NameLookupLifetime)
        return;
    m_nameAddress = HostResources::nameIpv4Parts();
    m_nameLookupAt = now;
    m_nameLookedUp = true;
}

// Returns false, with nothing written to copy, when sleep refuses the CPU window. CPU, memory and
// disk keep their previous values when their source gives nothing.
bool HostSampler::sampleResources(EquipmentAlarmDataModel &copy, const std::function<bool(int)> &sleep)
{
    const std::optional<HostResources::CpuTimes> before = HostResources::readCpuTimes(m_sources.procRoot);
    if (!sleep(CpuWindowMs))
        return false;
    const std::optional<HostResources::CpuTimes> after = HostResources::readCpuTimes(m_sources.procRoot);
    if (before && after) {
        if (const std::optional<double> load = HostResources::cpuPercent(*before, *after))
            copy.cpuUsage = AlarmReports::usagePercent(*load);
    }

    const std::list<hm::performance::NVGPUInfo> gpus = m_performance.getNvGUPPerformInfos();
    // The highest utilization among the GPUs, or 0 when none are listed.
    copy.gpuUsage = 0;
    for (const hm::performance::NVGPUInfo &gpu : gpus)
        copy.gpuUsage = std::max(copy.gpuUsage, int(gpu.utilization));

    if (const std::optional<int> memory = HostResources::memoryPercent(m_sources.procRoot))
        copy.memoryUsage = *memory;
    if (const std::optional<int> disk = HostResources::diskPercent(m_sources.mountsTable))
        copy.diskUsage = *disk;

    // The interfaces answer at once; the name lookup was made beforehand, outside the lock.
    std::optional<QStringList> address = HostResources::interfaceIpv4Parts();
    if (!address)
        address = m_nameAddress;
    copy.addressParts.clear();
    if (address) {
        for (const QString &part : *address)
            copy.addressParts.push_back(part.toStdString());
    } else {
        // With neither an interface address nor a cached one, the address is four "255" parts.
        copy.addressParts.assign(4, "255");
    }
    return true;
}

void HostSampler::sampleInputsAndPorts(EquipmentAlarmDataModel &copy) const
{
    const CaptureInputs::State inputs = CaptureInputs::scan(m_sources.videoDevices);
    copy.onlineInputs = inputs.online;
    copy.offlineInputs = inputs.offline;
    qDebug().noquote() << QStringLiteral("onlineIn device num\uff1a%1").arg(inputs.online.size());
    qDebug().noquote() << QStringLiteral("offlineIn device num\uff1a%1").arg(inputs.offline.size());

    copy.portLinks.clear();
    const QList<bool> links = NetworkPorts::dataPortLinks(NetworkPorts::adapters(m_sources.netRoot));
    // Keyed by the port's position in the data-port list, starting at 0.
    for (int ordinal = 0; ordinal < links.size(); ++ordinal)
        copy.portLinks.insert(ordinal, links.at(ordinal));
}

// Reads the CPU, GPU and memory alarm settings from the user settings file, or the default one
// when no file is given. The program configuration supplies each measure's fallback, and repairs
// collects what the settings reader had to correct.
void HostSampler::readSettings(EquipmentAlarmDataModel &copy) const
{
    const std::unique_ptr<UserSettings> settings =
        m_sources.userSettingsFile.isEmpty() ? std::make_unique<UserSettings>()
                                             : std::make_unique<UserSettings>(m_sources.userSettingsFile);
    // The program configuration is read once for the three measures' fallbacks.
    const InforOfConfig program(m_sources.programConfigFile.isEmpty() ? AppFolders::programConfigFile()
                                                                      : m_sources.programConfigFile);
    using M = UserSettings::Measure;
    QStringList repairs;
    const UserSettings::Alarm cpu = settings->alarm(M::Cpu, UserSettings::programDefault(M::Cpu, program), &repairs);
    const UserSettings::Alarm gpu = settings->alarm(M::Gpu, UserSettings::programDefault(M::Gpu, program), &repairs);
    const UserSettings::Alarm memory =
        settings->alarm(M::Memory, UserSettings::programDefault(M::Memory, program), &repairs);
    copy.cpuCheck = cpu.check ? 1 : 0;
    copy.cpuNormal = cpu.normal;
    copy.cpuLevel = cpu.level;
    copy.gpuCheck = gpu.check ? 1 : 0;
    copy.gpuNormal = gpu.normal;
    copy.gpuLevel = gpu.level;
    copy.memoryCheck = memory.check ? 1 : 0;
    copy.memoryNormal = memory.normal;
    copy.memoryLevel = memory.level;

    // The reporters read the file every cycle; a repair is worth one warning per run.
    static std::mutex warnedMutex;
    // Static, so it is shared by every HostSampler in the process; the mutex guards it across
    // threads.
    static QSet<QString> warned;
    std::lock_guard<std::mutex> lock(warnedMutex);
    for (const QString &repair : repairs) {
        if (!warned.contains(repair)) {
            warned.insert(repair);
            qWarning().noquote() << QStringLiteral("alarm settings: %1").arg(repair);
        }
    }
}
