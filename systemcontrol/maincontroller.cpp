#include "systemcontrol/maincontroller.h"

#include "appfolders.h"
#include "systemcomm/linkregistry.h"
#include "systemcomm/portcandidates.h"
#include "systemcomm/serialportcontroller.h"
#include "systemcontrol/controllercheck.h"
#include "systemcontrol/controllerequipmentalarm.h"
#include "systemcontrol/controllerfireware.h"
#include "systemcontrol/controllerfirewareupgrade.h"
#include "systemcontrol/controlleroutset.h"
#include "systemcontrol/controllercallqueue.h"
#include "systemcontrol/resultmodel.h"

#include <QCoreApplication>
#include <QDebug>

namespace {
// The upgrade controller probes silent ports.
constexpr int UpgradeKind = ControllerFirewareUpgrade::Kind;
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
    // The queue's calls use the controllers: end them first.
    if (m_callQueue) {
        m_callQueue->stop();
        m_callQueue.reset();
    }
    {
        QMutexLocker lock(&m_registryMutex);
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
        MainController::instance()->queryController({UpgradeKind, ProbeSilentPort, portName});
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
        scanPorts(true);
    createControllers();
}

void MainController::startControllers()
{
    QList<std::shared_ptr<SerialportController>> fresh;
    if (!m_defaultLink)
        fresh = scanPorts(false);
    createControllers();
    // A port that stays silent reaches the upgrade controller through the hand-over,
    // which now finds the controllers registered.
    for (const auto &link : fresh)
        callQueue()->post([link] { link->switchMode(0, true); });
}

void MainController::createControllers()
{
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
        if (entry.linkState == LinkRegistry::Silent)
            queryController({UpgradeKind, ProbeSilentPort, entry.portName});
    }
}

void MainController::registerController(int kind, IControlBase *controller)
{
    // A second run replaces the entry; the earlier controller stays alive and connected.
    QMutexLocker lock(&m_registryMutex);
    m_registry.insert(kind, controller);
}

IControlBase *MainController::controller(int kind) const
{
    QMutexLocker lock(&m_registryMutex);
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

QList<std::shared_ptr<SerialportController>> MainController::scanPorts(bool handshake)
{
    QList<std::shared_ptr<SerialportController>> made;
    const QList<PortCandidate> candidates = m_portOverride.isEmpty()
                                                ? PortCandidates::list(AppFolders::programConfigFile())
                                                : PortCandidates::fromPaths(m_portOverride);
    int target = -1;
    for (const PortCandidate &c : candidates) {
        if (target < 0 || c.number < target)
            target = c.number;
    }

    int created = 0;
    for (const PortCandidate &c : candidates) {
        if (c.number != target || !PortCandidates::canOpen(c.name))
            continue;
        auto link = std::make_shared<SerialportController>();
        link->setPortName(c.name.toStdString());
        m_links.insert(c.name, link);
        ++created;
        made.append(link);
        if (handshake)
            link->switchMode(0, true);
    }

    if (created == 0) {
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
