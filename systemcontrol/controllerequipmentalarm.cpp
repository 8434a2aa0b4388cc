#include "systemcontrol/controllerequipmentalarm.h"

#include "datamodel/controldatamodel.h"
#include "datamodel/usersettings.h"
#include "platform/captureinputs.h"
#include "platform/hostresources.h"
#include "platform/networkports.h"
#include "systemcomm/embcommands.h"
#include "systemcomm/embframe.h"
#include "systemcomm/linkregistry.h"
#include "systemcomm/serialportcontroller.h"
#include "systemcontrol/alarmreports.h"

#include <hostmetrics/hmperformancelibrary.h>

#include <QDebug>

#include <algorithm>

namespace {

constexpr int HandshakeKind = 3;
// A raw reply of this kind also hands the device link back.
constexpr int AlarmReplyKind = 10;
constexpr int AlarmStateCode = 14;
constexpr int LinkTaken = -1;

} // namespace

ControllerEquipmentAlarm::ControllerEquipmentAlarm(const LinkMap &links, QObject *parent)
    : ControllerEquipmentAlarm(links, Sources(), parent)
{
}

ControllerEquipmentAlarm::ControllerEquipmentAlarm(const LinkMap &links, const Sources &sources,
                                                   QObject *parent)
    : IControlBase(links, parent), m_sources(sources),
      m_performance(std::make_unique<hm::performance::HMPerformanceLibrary>())
{
    // The chassis that answered the handshake gets the reports; a link that is already
    // linked when the controller is made is found in the registry.
    for (const LinkRegistry::Entry &entry : LinkRegistry::entries()) {
        if (entry.linkState == LinkRegistry::Linked && m_links.contains(entry.portName)) {
            setTargetPort(entry.portName);
            break;
        }
    }
}

ControllerEquipmentAlarm::~ControllerEquipmentAlarm()
{
    {
        std::lock_guard<std::mutex> lock(m_sleepMutex);
        m_stop = true;
    }
    m_sleepCv.notify_all();
    // A reporter waiting for the device link wakes up too.
    ControlDataModel *shared = ControlDataModel::instance();
    {
        std::lock_guard<std::mutex> lock(shared->linkMutex);
    }
    shared->linkFree.notify_all();
    if (m_resourceThread.joinable())
        m_resourceThread.join();
    if (m_portThread.joinable())
        m_portThread.join();
}

QString ControllerEquipmentAlarm::targetPort() const
{
    std::lock_guard<std::mutex> lock(m_targetMutex);
    return m_targetPort;
}

void ControllerEquipmentAlarm::setTargetPort(const QString &portName)
{
    std::lock_guard<std::mutex> lock(m_targetMutex);
    m_targetPort = portName;
}

void ControllerEquipmentAlarm::readDeviceData(int, QString) {}

void ControllerEquipmentAlarm::readDeviceInfo(int, const QString &) {}

void ControllerEquipmentAlarm::writeDeviceInfo(int, const QString &) {}

void ControllerEquipmentAlarm::writeDeviceData(int, QString)
{
    if (m_started.exchange(true))
        return;
    m_resourceThread = std::thread([this] { resourceLoop(); });
    m_portThread = std::thread([this] { portLoop(); });
}

void ControllerEquipmentAlarm::onReceiveEMBData(CommonType::ST_CmdType type, UnPackgePara)
{
    // Only a handshake reply that carried the device identifier arrives here.
    if (type.kind == HandshakeKind && !type.text.isEmpty())
        setTargetPort(type.text);
}

void ControllerEquipmentAlarm::onReceiveData(CommonType::ST_CmdType type, QByteArray contents)
{
    if (type.kind != HandshakeKind && type.kind != AlarmReplyKind)
        return;
    setTargetPort(type.text);
    if (type.kind != AlarmReplyKind)
        return;
    ControlDataModel::instance()->releaseLink();
    if (type.code == AlarmStateCode && !contents.isEmpty() && quint8(contents.at(0)) >= 1)
        qDebug() << "----------------slot_ResultModelChanged222222222222222222222";
}

bool ControllerEquipmentAlarm::sleepFor(int ms)
{
    std::unique_lock<std::mutex> lock(m_sleepMutex);
    return !m_sleepCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
}

bool ControllerEquipmentAlarm::waitWhilePaused()
{
    const EquipmentAlarmDataModel &shared = ControlDataModel::instance()->equipmentAlarmDataModel;
    while (shared.alarmPaused) {
        if (!sleepFor(PausedPollMs))
            return false;
    }
    return !m_stop;
}

bool ControllerEquipmentAlarm::takeLink()
{
    ControlDataModel *shared = ControlDataModel::instance();
    std::unique_lock<std::mutex> lock(shared->linkMutex);
    shared->linkFree.wait(lock, [&] { return shared->linkBusy == 0 || m_stop; });
    if (m_stop)
        return false;
    shared->linkBusy = LinkTaken;
    return true;
}

void ControllerEquipmentAlarm::releaseLink()
{
    ControlDataModel::instance()->releaseLink();
}

void ControllerEquipmentAlarm::readSettings(EquipmentAlarmDataModel &copy) const
{
    // Read afresh every cycle: the alarm page may have changed them.
    const std::unique_ptr<UserSettings> settings =
        m_sources.userSettingsFile.isEmpty() ? std::make_unique<UserSettings>()
                                             : std::make_unique<UserSettings>(m_sources.userSettingsFile);
    using M = UserSettings::Measure;
    copy.cpuCheck = settings->check(M::Cpu) ? 1 : 0;
    copy.cpuNormal = settings->normal(M::Cpu);
    copy.cpuLevel = settings->level(M::Cpu);
    copy.gpuCheck = settings->check(M::Gpu) ? 1 : 0;
    copy.gpuNormal = settings->normal(M::Gpu);
    copy.gpuLevel = settings->level(M::Gpu);
    copy.memoryCheck = settings->check(M::Memory) ? 1 : 0;
    copy.memoryNormal = settings->normal(M::Memory);
    copy.memoryLevel = settings->level(M::Memory);
}

void ControllerEquipmentAlarm::sampleResources(EquipmentAlarmDataModel &copy)
{
    const std::optional<HostResources::CpuTimes> before = HostResources::readCpuTimes(m_sources.procRoot);
    if (!sleepFor(CpuWindowMs))
        return;
    const std::optional<HostResources::CpuTimes> after = HostResources::readCpuTimes(m_sources.procRoot);
    if (before && after) {
        if (const std::optional<double> load = HostResources::cpuPercent(*before, *after))
            copy.cpuUsage = AlarmReports::usagePercent(*load);
    }

    const std::list<hm::performance::NVGPUInfo> gpus = m_performance->getNvGUPPerformInfos();
    copy.gpuUsage = 0;
    for (const hm::performance::NVGPUInfo &gpu : gpus)
        copy.gpuUsage = std::max(copy.gpuUsage, int(gpu.utilization));

    if (const std::optional<int> memory = HostResources::memoryPercent(m_sources.procRoot))
        copy.memoryUsage = *memory;
    if (const std::optional<int> disk = HostResources::diskPercent(m_sources.mountsTable))
        copy.diskUsage = *disk;

    copy.addressParts.clear();
    const std::optional<QStringList> address = HostResources::ipv4Parts();
    if (address) {
        for (const QString &part : *address)
            copy.addressParts.push_back(part.toStdString());
    } else {
        copy.addressParts.assign(4, "255");
    }
}

void ControllerEquipmentAlarm::sampleInputsAndPorts(EquipmentAlarmDataModel &copy)
{
    const CaptureInputs::State inputs = CaptureInputs::scan(m_sources.videoDevices);
    copy.onlineInputs = inputs.online;
    copy.offlineInputs = inputs.offline;
    qDebug().noquote() << QStringLiteral("onlineIn device num\uff1a%1").arg(inputs.online.size());
    qDebug().noquote() << QStringLiteral("offlineIn device num\uff1a%1").arg(inputs.offline.size());

    copy.portLinks.clear();
    const QList<bool> links = NetworkPorts::dataPortLinks(NetworkPorts::adapters(m_sources.netRoot));
    for (int ordinal = 0; ordinal < links.size(); ++ordinal)
        copy.portLinks.insert(ordinal, links.at(ordinal));
}

void ControllerEquipmentAlarm::send(quint32 command, const QByteArray &payload)
{
    const std::shared_ptr<SerialportController> link = m_links.value(targetPort());
    if (link && !ControlDataModel::instance()->equipmentAlarmDataModel.alarmPaused)
        link->sendData(buildEmbFrame(true, command, payload));
}

void ControllerEquipmentAlarm::resourceLoop()
{
    EquipmentAlarmDataModel &shared = ControlDataModel::instance()->equipmentAlarmDataModel;
    while (!m_stop) {
        if (!waitWhilePaused() || !takeLink())
            return;
        EquipmentAlarmDataModel copy(shared);
        sampleResources(copy);
        if (m_stop) {
            releaseLink();
            return;
        }
        readSettings(copy);
        if (shared.alarmDisabled) {
            copy.cpuCheck = 0;
            copy.gpuCheck = 0;
            copy.memoryCheck = 0;
        }
        send(EmbCommand::HostResourceReport, AlarmReports::resourceReport(copy));
        releaseLink();
        if (!sleepFor(ResourcePeriodMs))
            return;
    }
}

void ControllerEquipmentAlarm::portLoop()
{
    EquipmentAlarmDataModel &shared = ControlDataModel::instance()->equipmentAlarmDataModel;
    while (!m_stop) {
        if (!waitWhilePaused() || !takeLink())
            return;
        EquipmentAlarmDataModel copy(shared);
        sampleInputsAndPorts(copy);
        send(EmbCommand::HostPortStateReport, AlarmReports::portReport(copy));
        releaseLink();
        if (!sleepFor(PortPeriodMs))
            return;
    }
}
