#pragma once

#include "systemcontrol/icontrolbase.h"
#include "systemcontrol/shared/commontype.h"

#include <QMap>
#include <QObject>
#include <QStringList>
#include <memory>
#include <mutex>

class ControllerCallQueue;

// Owns the device controllers and the serial links. At start it finds the chassis'
// port, opens the link and greets the chassis, creates the controllers, and from then
// on dispatches the pages' requests to the controller registered under a tag's kind.
// Lives in the GUI thread; the registry is guarded by a mutex because the link's
// silent-port hand-over and the call queue read it from their threads.
class MainController : public QObject
{
    Q_OBJECT
public:
    static MainController *instance();

    // Port scan, link creation with handshake (blocks until the chassis answered or the
    // handshake wait ran out), controller creation, hand-over of silent ports. A second
    // run keeps the links it finds again and replaces the controllers (the earlier set is
    // disconnected and deleted).
    void initControllers();
    // The window's start: the same as initControllers, but the port scan, the handshakes
    // and what a silent port leads to run on the call queue, so the GUI thread never
    // waits for the chassis. The links and controllers are made on the GUI thread, once
    // the scan is back; the call returns at once.
    void startControllers();
    // Query entry of the controller under t.kind; false when none is registered.
    bool queryController(const CommonType::ST_CmdType &t);
    // Command entry of the controller under t.kind; false when none is registered.
    bool commandController(const CommonType::ST_CmdType &t);
    // The same two entries run on the call queue: the controller is looked up now, its
    // entry runs on the queue's thread after every call posted before. False when no
    // controller is registered under t.kind (nothing queued).
    bool queryControllerLater(const CommonType::ST_CmdType &t);
    bool commandControllerLater(const CommonType::ST_CmdType &t);
    // The queue the window's controller calls run on.
    ControllerCallQueue *callQueue();
    // Handshake on the default link; there is none in this program, so nothing is sent.
    void sendHandshake();

    // Restricts the port scan to these ports (paths or names), whatever the configuration
    // says; the command-line tool's --port uses it. Empty: the configured candidates.
    void setPortOverride(const QStringList &ports);

    IControlBase *controller(int kind) const;

    // Destroys every controller made so far, which stops and joins their threads. Runs
    // when the application object goes (the reporters must not outlive Qt); afterwards
    // the registry is empty until the next initControllers.
    void stopControllers();
    LinkMap links() const { return m_links; }

private:
    MainController();
    ~MainController() override; // never runs: the singleton lives until the process ends
    // The port to link (none or one): the first lowest-numbered candidate that is linked
    // already, can be opened or is held by another program. Any thread.
    static QStringList choosePorts(const QStringList &portOverride, const QStringList &linked);
    // Makes a link per port that has none yet (with handshake false their handshakes are
    // left to the caller); says so when there is no link at all.
    QList<std::shared_ptr<SerialportController>> makeLinks(const QStringList &ports, bool handshake);
    // Makes a fresh set of controllers; a set made before is retired first. Silent ports
    // known from before are probed now, or on the call queue with probeLater.
    void createControllers(bool probeLater);
    // Takes the registered controllers out of the registry, disconnects them from the
    // replies and deletes them once the calls queued for them have run.
    void retireControllers();
    void registerController(int kind, IControlBase *controller);

    mutable std::mutex m_registryMutex;
    QMap<int, IControlBase *> m_registry;
    std::unique_ptr<ControllerCallQueue> m_callQueue;
    int m_generation = 0; // counts stopControllers, so a start in flight can tell (GUI thread)
    std::shared_ptr<SerialportController> m_defaultLink;
    LinkMap m_links;
    QStringList m_portOverride;
};
