#pragma once

#include "systemcontrol/commontype.h"
#include "systemcontrol/icontrolbase.h"

#include <QMap>
#include <QObject>
#include <QStringList>
#include <memory>

// Owns the device controllers and the serial links. At start it finds the chassis'
// port, opens the link and greets the chassis, creates the controllers, and from then
// on dispatches the pages' requests to the controller registered under a tag's kind.
// GUI thread only.
class MainController : public QObject
{
    Q_OBJECT
public:
    static MainController *instance();

    // Port scan, link creation with handshake (blocks until the chassis answered or the
    // handshake wait ran out), controller creation, hand-over of silent ports.
    void initControllers();
    // Query entry of the controller under t.kind; false when none is registered.
    bool queryController(const CommonType::ST_CmdType &t);
    // Command entry of the controller under t.kind; false when none is registered.
    bool commandController(const CommonType::ST_CmdType &t);
    // Handshake on the default link; there is none in this program, so nothing is sent.
    void sendHandshake();

    // Restricts the port scan to these ports (paths or names), whatever the configuration
    // says; the command-line tool's --port uses it. Empty: the configured candidates.
    void setPortOverride(const QStringList &ports);

    IControlBase *controller(int kind) const { return m_registry.value(kind); }

    // Destroys every controller made so far, which stops and joins their threads. Runs
    // when the application object goes (the reporters must not outlive Qt); afterwards
    // the registry is empty until the next initControllers.
    void stopControllers();
    LinkMap links() const { return m_links; }

private:
    MainController();
    // Creates the link of the lowest-numbered candidate port and runs its handshake.
    void scanPorts();
    void registerController(int kind, IControlBase *controller);

    QMap<int, IControlBase *> m_registry;
    std::shared_ptr<SerialportController> m_defaultLink;
    LinkMap m_links;
    QStringList m_portOverride;
};
