/*
 * Runs the host alarm reporting: writeDeviceData starts a resource thread and a port thread once,
 * and each repeats one cycle. A cycle waits out a user pause, takes the shared device link
 * (linkMutex, linkBusy and linkFree of ControlDataModel), samples into its own copy of the alarm
 * model, sends one frame to the target port, hands the link back and sleeps. The target port comes
 * from the link registry at construction and later from handshake replies. Every sleep and link
 * wait also wakes on m_stop, so the destructor can set it and join all three threads. The last
 * report reuses the load stored by the resource cycle.
 */
#include "systemcontrol/controllerequipmentalarm.h"

#include "datamodel/controldatamodel.h"
#include "systemcomm/embcommands.h"
#include "systemcomm/embframe.h"
#include "systemcomm/linkregistry.h"
#include "systemcomm/serialportcontroller.h"
#include "systemcontrol/alarmreports.h"

#include <hostmetrics/hmperformancelibrary.h>

#include <QDebug>

#include <algorithm>

namespace {

// A raw reply of this kind also hands the device link back.
constexpr int AlarmStateCode = 14;
// Written to linkBusy while a reporter holds the link; takeLink waits for linkBusy to be 0, so any
// other value means busy.
constexpr int LinkTaken = -1;
// How often the last report looks whether a user operation has ended its pause.
constexpr int LastReportPollMs = 20;

// Milliseconds left until the deadline, never negative: a deadline 30 ms past gives 0, not -30.
// The cast truncates, so 19.9 ms left gives 19. lastReport uses 0 as "time is up" and the other
// values as wait lengths.
int msUntil(std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

} // namespace

// Delegates with default-constructed Sources.
ControllerEquipmentAlarm::ControllerEquipmentAlarm(const LinkMap &links, QObject *parent)
    : ControllerEquipmentAlarm(links, Sources(), parent)
{
}

// m_sampler keeps a reference to *m_performance. This works because m_performance is declared
// before m_sampler in the class, so it is built first.
ControllerEquipmentAlarm::ControllerEquipmentAlarm(const LinkMap &links, const Sources &sources,
                                                   QObject *parent)
    : IControlBase(links, parent), m_performance(std::make_unique<hm::performance::HMPerformanceLibrary>()),
      m_sampler(sources, *m_performance)
{
    // The chassis that answered the handshake gets the reports; a link that is already
    // linked when the controller is made is found in the registry.
    for (const LinkRegistry::Entry &entry : LinkRegistry::entries()) {
        // Only a port this controller has a link for counts. The first such linked entry wins.
        if (entry.linkState == LinkRegistry::Linked && m_links.contains(entry.portName)) {
            setTargetPort(entry.portName);
            break;
        }
    }
}

// m_stop is set under m_sleepMutex, and linkMutex is locked and released before notifying. A
// thread that has just checked its wait condition is then either already waiting when the notify
// comes, or sees m_stop when it checks again. The joins must come before the members go, because
// each thread uses this object.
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
    if (m_lastReportThread.joinable())
        m_lastReportThread.join();
}

// Read by the reporter threads while the GUI thread's reply handlers write it, hence the mutex.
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

// exchange makes the start happen once: a second call finds true and starts nothing.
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
    if (type.kind == kindOf(ReplyKind::Handshake) && !type.text.isEmpty())
        setTargetPort(type.text);
}

// Unlike onReceiveEMBData, a reply of either kind sets the target, even to an empty text. An alarm
// reply then hands the shared device link back through ControlDataModel.
void ControllerEquipmentAlarm::onReceiveData(CommonType::ST_CmdType type, QByteArray contents)
{
    if (type.kind != kindOf(ReplyKind::Handshake) && type.kind != Kind)
        return;
    setTargetPort(type.text);
    if (type.kind != Kind)
        return;
    ControlDataModel::instance()->releaseLink();
    if (type.code == AlarmStateCode && !contents.isEmpty() && quint8(contents.at(0)) >= 1)
        qDebug() << "----------------slot_ResultModelChanged222222222222222222222";
}

// wait_for with a predicate returns the predicate's value. A stop 1 s into a 5 s sleep returns
// false after about 1 s, and a full sleep returns true.
bool ControllerEquipmentAlarm::sleepFor(int ms)
{
    std::unique_lock<std::mutex> lock(m_sleepMutex);
    return !m_sleepCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
}

// alarmPaused is a plain flag with no notification, so it is polled every PausedPollMs. The final
// check covers a stop that came while the flag was already clear.
bool ControllerEquipmentAlarm::waitWhilePaused()
{
    const EquipmentAlarmDataModel &shared = ControlDataModel::instance()->equipmentAlarmDataModel;
    while (shared.alarmPaused) {
        if (!sleepFor(PausedPollMs))
            return false;
    }
    return !m_stop;
}

// The predicate also wakes on m_stop, so m_stop is checked again after the wait. linkBusy is set
// under the same lock, so the other reporter and the last report cannot take the link at the same
// time. With a deadline, wait_until returns false when time ran out with the link still busy.
bool ControllerEquipmentAlarm::takeLink(std::optional<std::chrono::steady_clock::time_point> deadline)
{
    ControlDataModel *shared = ControlDataModel::instance();
    std::unique_lock<std::mutex> lock(shared->linkMutex);
    const auto free = [&] { return shared->linkBusy == 0 || m_stop; };
    if (!deadline)
        shared->linkFree.wait(lock, free);
    else if (!shared->linkFree.wait_until(lock, *deadline, free))
        return false;
    if (m_stop)
        return false;
    shared->linkBusy = LinkTaken;
    return true;
}

void ControllerEquipmentAlarm::releaseLink()
{
    ControlDataModel::instance()->releaseLink();
}

// The link is looked up on each call, so a changed target applies from the next send. Nothing goes
// out when the port has no link, or when a user operation paused the reports after waitWhilePaused
// returned.
void ControllerEquipmentAlarm::send(quint32 command, const QByteArray &payload)
{
    const std::shared_ptr<SerialportController> link = m_links.value(targetPort());
    if (link && !ControlDataModel::instance()->equipmentAlarmDataModel.alarmPaused)
        link->sendData(buildEmbFrame(true, command, payload));
}

// The sleep starts after the send, so a cycle lasts ResourcePeriodMs plus the sampling time,
// including the CPU window.
void ControllerEquipmentAlarm::resourceLoop()
{
    EquipmentAlarmDataModel &shared = ControlDataModel::instance()->equipmentAlarmDataModel;
    while (!m_stop) {
        if (!waitWhilePaused())
            return;
        m_sampler.refreshNameLookup(); // may wait for a name server: before the lock
        if (!takeLink())
            return;
        EquipmentAlarmDataModel copy(shared);
        // The sampler gets sleepFor, so its measuring window ends early on a stop. In that case
        // the link is handed back before returning, so no other waiter is left blocked.
        if (!m_sampler.sampleResources(copy, [this](int ms) { return sleepFor(ms); })) {
            releaseLink();
            return;
        }
        {
            // Kept for lastReport, which sends these figures instead of measuring again.
            std::lock_guard<std::mutex> lock(m_lastLoadMutex);
            m_lastLoad =
                Load{copy.cpuUsage, copy.gpuUsage, copy.memoryUsage, copy.diskUsage, copy.addressParts};
        }
        m_sampler.readSettings(copy);
        // The disk check is left as configured; only the three load checks are zeroed.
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
        // The || short-circuits: when the pause wait reports a stop, the link is not taken.
        if (!waitWhilePaused() || !takeLink())
            return;
        EquipmentAlarmDataModel copy(shared);
        m_sampler.sampleInputsAndPorts(copy);
        send(EmbCommand::HostPortStateReport, AlarmReports::portReport(copy));
        releaseLink();
        if (!sleepFor(PortPeriodMs))
            return;
    }
}

// A second call posts its false result through the queue, so the caller gets it after this call
// returns, never inside it.
void ControllerEquipmentAlarm::sendLastReport(int timeoutMs)
{
    if (m_lastReportStarted.exchange(true)) {
        QMetaObject::invokeMethod(
            this, [this] { emit signal_LastReportDone(false); }, Qt::QueuedConnection);
        return;
    }
    // The deadline is taken on the caller's thread, so the time the new thread needs to start
    // counts against timeoutMs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The waits below happen on this thread, never on the caller's (the GUI thread).
    m_lastReportThread = std::thread([this, deadline] { emit signal_LastReportDone(lastReport(deadline)); });
}

bool ControllerEquipmentAlarm::lastReport(std::chrono::steady_clock::time_point deadline)
{
    const EquipmentAlarmDataModel &shared = ControlDataModel::instance()->equipmentAlarmDataModel;
    // A user operation that has paused the reports owns the device link (an upgrade may
    // have the board in its bootloader): its end is waited for, not overridden.
    while (shared.alarmPaused) {
        // The pause outlasted the deadline: the report is given up rather than sent into a user
        // operation.
        if (msUntil(deadline) == 0) {
            qWarning() << "the last host report was not sent: a user operation kept the device link";
            return false;
        }
        // Sleeps the smaller of 20 ms and the time left: with 7 ms left it sleeps 7. false means a
        // stop came.
        if (!sleepFor(std::min(LastReportPollMs, msUntil(deadline))))
            return false;
    }
    if (!takeLink(deadline)) {
        // A stop means the controller is being destroyed, which is not logged as a failure.
        if (!m_stop)
            qWarning() << "the last host report was not sent: the device link stayed busy";
        return false;
    }
    EquipmentAlarmDataModel copy(shared);
    {
        std::lock_guard<std::mutex> lock(m_lastLoadMutex);
        // If no resource cycle has run yet, these are the zeros and empty address of a default
        // Load.
        copy.cpuUsage = m_lastLoad.cpu;
        copy.gpuUsage = m_lastLoad.gpu;
        copy.memoryUsage = m_lastLoad.memory;
        copy.diskUsage = m_lastLoad.disk;
        copy.addressParts = m_lastLoad.addressParts;
    }
    m_sampler.readSettings(copy);
    copy.cpuCheck = 0;
    copy.gpuCheck = 0;
    copy.memoryCheck = 0;

    const QString port = targetPort();
    const std::shared_ptr<SerialportController> link = m_links.value(port);
    bool sent = false;
    // Each branch logs one reason and leaves sent false. alarmPaused is checked again because a
    // user operation may have started after the link was taken.
    if (!link)
        qWarning() << "the last host report was not sent: no chassis port is known";
    else if (link->mode() != modeOf(LinkMode::Linked))
        qWarning() << "the last host report was not sent:" << port << "is not in normal mode";
    else if (shared.alarmPaused)
        qWarning() << "the last host report was not sent: a user operation took the device link";
    else if (!link->sendData(
                 buildEmbFrame(true, EmbCommand::HostResourceReport, AlarmReports::resourceReport(copy))))
        qWarning() << "the last host report was not sent:" << port << "is closed";
    else if (!link->flush(std::max(1, msUntil(deadline))))
        qWarning() << "the last host report did not leave for" << port << "in time";
    else
        sent = true;
    if (sent)
        qInfo() << "the last host report went to" << port << "with the CPU, GPU and memory checks off";
    // Reached on every path once takeLink succeeded, so the link is handed back even when nothing
    // was sent.
    releaseLink();
    return sent;
}
