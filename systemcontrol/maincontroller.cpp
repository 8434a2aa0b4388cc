#include "systemcontrol/maincontroller.h"

#include "common/appfolders.h"
#include "datamodel/controldatamodel.h"
#include "datamodel/inforofconfig.h"
#include "systemcomm/linkregistry.h"
#include "systemcomm/portcandidates.h"
#include "systemcomm/serialportcontroller.h"
#include "systemcontrol/controllercallqueue.h"
#include "systemcontrol/controllercheck.h"
#include "systemcontrol/controllerequipmentalarm.h"
#include "systemcontrol/controllerfireware.h"
#include "systemcontrol/controllerfirewareupgrade.h"
#include "systemcontrol/controlleroutset.h"
#include "systemcontrol/resultmodel.h"

#include <QCoreApplication>
#include <QDebug>

namespace {
// The upgrade controller probes silent ports.
constexpr int ProbeSilentPort = 0;
} // namespace

namespace {
MainController *g_instance = nullptr;

void stopAtApplicationEnd()
{
    if (g_instance)
        g_instance->stopControllers();
}
} // namespace

MainController *MainController::instance()
{
    static MainController *controller = [] {
        g_instance = new MainController;
        // Called from the application object's destructor, before Qt's own globals go.
        qAddPostRoutine(stopAtApplicationEnd);
        return g_instance;
    }();
    return controller;
}

void MainController::stopControllers()
{
    ++m_generation;
    // The queue's calls use the controllers: end them first.
    if (m_callQueue) {
        m_callQueue->stop();
        m_callQueue.reset();
    }
    {
        std::lock_guard<std::mutex> lock(m_registryMutex);
        m_registry.clear();
    }
    // Earlier sets replaced in the registry are children too.
    qDeleteAll(findChildren<IControlBase *>(QString(), Qt::FindDirectChildrenOnly));
}

MainController::MainController()
{
    // A port that stays silent through the handshake is handed to the upgrade controller,
    // which looks for a board waiting in its bootloader.
    SerialportController::setSilentPortHandler([](const QString &portName) {
        MainController::instance()->queryController(
            {ControllerFirewareUpgrade::Kind, ProbeSilentPort, portName});
    });
}

MainController::~MainController() = default;

void MainController::setPortOverride(const QStringList &ports)
{
    m_portOverride = ports;
}

void MainController::initControllers()
{
    if (!m_defaultLink)
        makeLinks(choosePorts(m_portOverride, m_links.keys()), true);
    createControllers(false);
}

void MainController::startControllers()
{
    if (m_defaultLink) {
        createControllers(true);
        return;
    }
    // Listing the ports and test-opening them takes a while: the queue does it, and the
    // links and controllers are then made here, in the GUI thread.
    const QStringList portOverride = m_portOverride;
    const QStringList linked = m_links.keys();
    const int generation = m_generation;
    callQueue()->post([this, portOverride, linked, generation] {
        const QStringList ports = choosePorts(portOverride, linked);
        QMetaObject::invokeMethod(
            this,
            [this, ports, generation] {
                if (generation != m_generation)
                    return; // the controllers were stopped meanwhile
                const QList<std::shared_ptr<SerialportController>> fresh = makeLinks(ports, false);
                createControllers(true);
                // A port that stays silent reaches the upgrade controller through the
                // hand-over, which now finds the controllers registered.
                for (const auto &link : fresh)
                    callQueue()->post([link] { link->switchMode(modeOf(LinkMode::Linked), true); });
            },
            Qt::QueuedConnection);
    });
}

void MainController::createControllers(bool probeLater)
{
    retireControllers();
    // Created in the registry's order; controllers of other kinds join as they exist.
    registerController(ControllerFireware::Kind, new ControllerFireware(m_links, this));
    registerController(ControllerFirewareUpgrade::Kind, new ControllerFirewareUpgrade(m_links, this));
    registerController(ControllerOutSet::Kind, new ControllerOutSet(m_links, this));
    auto *alarm = new ControllerEquipmentAlarm(m_links, this);
    registerController(ControllerEquipmentAlarm::Kind, alarm);
    // The host reports run from now until the program ends.
    alarm->writeDeviceData(ControllerEquipmentAlarm::Kind, QString());
    registerController(ControllerCheck::Kind, new ControllerCheck(m_links, this));

    for (const LinkRegistry::Entry &entry : LinkRegistry::entries()) {
        if (entry.linkState != LinkRegistry::Silent)
            continue;
        if (probeLater)
            queryControllerLater({ControllerFirewareUpgrade::Kind, ProbeSilentPort, entry.portName});
        else
            queryController({ControllerFirewareUpgrade::Kind, ProbeSilentPort, entry.portName});
    }
}

void MainController::registerController(int kind, IControlBase *controller)
{
    std::lock_guard<std::mutex> lock(m_registryMutex);
    m_registry.insert(kind, controller);
}

void MainController::retireControllers()
{
    QList<IControlBase *> old;
    {
        std::lock_guard<std::mutex> lock(m_registryMutex);
        old = m_registry.values();
        m_registry.clear();
    }
    if (old.isEmpty())
        return;
    // From now on no reply and no adapter request reaches them; the new set answers alone.
    for (IControlBase *controller : qAsConst(old))
        QObject::disconnect(ResultModel::instance(), nullptr, controller, nullptr);
    // Calls already queued for them run first (the queue keeps its order); after those
    // they are deleted on this thread, which also stops their threads.
    const auto destroy = [old] {
        for (IControlBase *controller : old)
            controller->deleteLater();
    };
    const bool queued = m_callQueue && callQueue()->post([this, destroy] {
        QMetaObject::invokeMethod(this, destroy, Qt::QueuedConnection);
    });
    if (!queued)
        destroy();
}

IControlBase *MainController::controller(int kind) const
{
    std::lock_guard<std::mutex> lock(m_registryMutex);
    return m_registry.value(kind);
}

ControllerCallQueue *MainController::callQueue()
{
    if (!m_callQueue)
        m_callQueue = std::make_unique<ControllerCallQueue>();
    return m_callQueue.get();
}

bool MainController::queryControllerLater(const CommonType::ST_CmdType &t)
{
    IControlBase *c = controller(t.kind);
    if (!c)
        return false;
    const int code = t.code;
    const QString text = t.text;
    return callQueue()->post([c, code, text] { c->readDeviceInfo(code, text); });
}

bool MainController::commandControllerLater(const CommonType::ST_CmdType &t)
{
    IControlBase *c = controller(t.kind);
    if (!c)
        return false;
    const int code = t.code;
    const QString text = t.text;
    return callQueue()->post([c, code, text] { c->writeDeviceInfo(code, text); });
}

QStringList MainController::choosePorts(const QStringList &portOverride, const QStringList &linked)
{
    QList<PortCandidate> candidates;
    if (portOverride.isEmpty()) {
        // Read afresh: a port listed in the configuration may appear while the program runs.
        const InforOfConfig::Device device = InforOfConfig::deviceOf();
        SerialportController::setDefaultCandidates(device.portDescriptions, device.ports);
        candidates = PortCandidates::list(device.portDescriptions, device.ports);
    } else {
        candidates = PortCandidates::fromPaths(portOverride);
    }
    int target = -1;
    for (const PortCandidate &c : candidates) {
        if (target < 0 || c.number < target)
            target = c.number;
    }
    QStringList ports;
    for (const PortCandidate &c : candidates) {
        // One link: the first candidate (in text order) with the lowest number. A port
        // that another program holds gets its link all the same, whose open then says
        // "port busy" after its retries; a port that already has its link keeps it.
        if (!ports.isEmpty() || c.number != target)
            continue;
        if (linked.contains(c.name) || PortCandidates::canOpen(c.name) || PortCandidates::isBusy(c.name))
            ports.append(c.name);
    }
    return ports;
}

QList<std::shared_ptr<SerialportController>> MainController::makeLinks(const QStringList &ports, bool handshake)
{
    QList<std::shared_ptr<SerialportController>> made;
    for (const QString &name : ports) {
        // A second link would find the port held by the first.
        std::shared_ptr<SerialportController> link = m_links.value(name);
        if (!link) {
            link = std::make_shared<SerialportController>(name);
            m_links.insert(name, link);
        }
        // The program configuration's trace setting, for a link found again too.
        link->setTraceFrames(ControlDataModel::instance()->inforOfConfig.traceFrames());
        made.append(link);
        if (handshake)
            link->switchMode(modeOf(LinkMode::Linked), true);
    }

    if (made.isEmpty()) {
        qWarning() << "no serial port of the chassis found";
        ST_ResultData result;
        result.resultType = ResultCode::NoSerialPort;
        emit ResultModel::instance()->signal_ResultModel_Changed(false, result);
    }
    return made;
}

bool MainController::queryController(const CommonType::ST_CmdType &t)
{
    IControlBase *c = controller(t.kind);
    if (!c)
        return false;
    c->readDeviceInfo(t.code, t.text);
    return true;
}

bool MainController::commandController(const CommonType::ST_CmdType &t)
{
    IControlBase *c = controller(t.kind);
    if (!c)
        return false;
    c->writeDeviceInfo(t.code, t.text);
    return true;
}

void MainController::sendHandshake()
{
    if (m_defaultLink)
        m_defaultLink->sendHandshake();
}
