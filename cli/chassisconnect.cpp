#include "cli/chassisconnect.h"

#include "cli/clierror.h"
#include "cli/clistop.h"
#include "cli/kestrelcli.h"
#include "cli/versionreport.h"
#include "datamodel/cardcatalogue.h"
#include "datamodel/controldatamodel.h"
#include "systemcomm/linkregistry.h"
#include "systemcomm/portcandidates.h"
#include "systemcomm/serialportcontroller.h"
#include "systemcontrol/controllerfirewareupgrade.h"
#include "systemcontrol/maincontroller.h"
#include "systemcontrol/resultmodel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace {
// The registry entry appears in the relay just after the handshake wait.
constexpr int RegistryWaitMs = 500;
constexpr int TickMs = 20;
} // namespace

QCommandLineOption ChassisConnect::portOption()
{
    return QCommandLineOption(QStringLiteral("port"), QStringLiteral("Serial port or device path."),
                              QStringLiteral("P"));
}

QCommandLineOption ChassisConnect::jsonOption()
{
    return QCommandLineOption(QStringLiteral("json"), QStringLiteral("Print JSON."));
}

bool ChassisConnect::parseOptionsOnly(QCommandLineParser &parser, const QStringList &arguments,
                                      const QString &command, QTextStream &err)
{
    if (parser.parse(arguments) && parser.positionalArguments().isEmpty())
        return true;
    err << "kestrel-cli " << command << ": "
        << (parser.errorText().isEmpty() ? QStringLiteral("takes no arguments") : parser.errorText()) << "\n";
    return false;
}

bool ChassisConnect::waitFor(const std::function<bool()> &done, int timeoutMs, bool endOnStop)
{
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    // The loop sleeps until an event arrives; the tick bounds each sleep so that the
    // deadline is noticed. (processEvents with a time limit would not sleep at all.)
    QTimer tick;
    tick.start(TickMs);
    while (!done()) {
        if (deadline.hasExpired() || (endOnStop && CliStop::requested()))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool ChassisConnect::waitForIdentity(const QString &portName, int timeoutMs)
{
    const FirewareModel &cards = ControlDataModel::instance()->firewareModel;
    return waitFor(
        [&] {
            const QList<ProgramInfo> programs = cards.programs();
            return !programs.isEmpty() && programs.first().portName() == portName;
        },
        timeoutMs);
}

ChassisConnect::Result ChassisConnect::open(const QString &port, QTextStream &err, bool greetAfterProbe,
                                            bool takesBoardInBootloader)
{
    Result result;
    MainController *main = MainController::instance();
    if (!port.isEmpty())
        main->setPortOverride({port});
    // A silent port is probed for a board in its bootloader while the controllers are set
    // up; an adapter found unprepared there is only reported.
    QObject receiver;
    QString notPrepared;
    QObject::connect(ResultModel::instance(), &ResultModel::signal_ResultModel_Changed, &receiver,
                     [&notPrepared](bool, ST_ResultData r) {
                         if (r.resultType == ResultCode::AdapterNotPrepared)
                             notPrepared = QStringLiteral("%1 (port %2)").arg(r.message, r.portName);
                     });
    main->initControllers(); // opens the port and greets the chassis
    QObject::disconnect(ResultModel::instance(), nullptr, &receiver, nullptr);
    if (!notPrepared.isEmpty()) {
        err << "kestrel-cli: adapter not prepared: " << notPrepared
            << "; nothing was written to it (rerun with --prepare-adapter to prepare it)\n";
    }

    const LinkMap links = main->links();
    if (links.isEmpty()) {
        // Only terminals are ports: a file, a folder or /dev/null is refused before anything
        // is written to it, and the operator reads what the path is.
        const QString refusal = port.isEmpty() ? QString() : PortCandidates::refusal(port);
        result.status =
            CliError{KestrelCli::NoPort,
                     QStringLiteral("no chassis port found") +
                         (port.isEmpty()      ? QStringLiteral(" (no configured port is present; try --port)")
                          : refusal.isEmpty() ? QStringLiteral(" (cannot open %1)").arg(port)
                                              : QStringLiteral(" (%1)").arg(refusal)),
                     QStringLiteral("connect")}
                .print(err, QString());
        return result;
    }
    result.portName = links.firstKey();
    const QString portName = result.portName;
    const std::shared_ptr<SerialportController> link = links.first();
    if (link && !link->isOpen() && link->portBusy()) {
        // Names the program that has the port: "port busy: <port> is held by <command> (PID <pid>)".
        const QString reason = link->openError();
        result.status =
            CliError{KestrelCli::NoPort,
                     reason.isEmpty()
                         ? QStringLiteral("port busy: %1 is used by another program").arg(portName)
                         : reason,
                     QStringLiteral("connect")}
                .print(err, QString());
        return result;
    }
    const auto stateOf = [&portName] {
        const std::optional<LinkRegistry::Entry> entry = LinkRegistry::find(portName);
        return entry ? entry->linkState : 0;
    };
    waitFor([&] { return stateOf() != 0; }, RegistryWaitMs);
    const auto *upgrader =
        qobject_cast<ControllerFirewareUpgrade *>(main->controller(ControllerFirewareUpgrade::Kind));
    if (greetAfterProbe && stateOf() == LinkRegistry::Silent && upgrader && upgrader->probeRestartedBoard() &&
        link && !CliStop::requested()) {
        // The board was held in its bootloader (a run that was killed or lost its line) and
        // the probe has restarted it into its firmware: it answers a handshake now.
        qInfo().noquote()
            << QStringLiteral("%1: the probe restarted a board; greeting it again").arg(portName);
        err << "kestrel-cli: the board on " << portName
            << " was waiting in its bootloader and has been restarted; connecting again\n";
        err.flush();
        if (link->reconnect())
            waitFor([&] { return stateOf() == LinkRegistry::Linked; }, RegistryWaitMs);
    }
    const ControllerFirewareUpgrade::BoardWithoutFirmware stuck =
        upgrader ? upgrader->boardWithoutFirmware() : ControllerFirewareUpgrade::BoardWithoutFirmware();
    if (stateOf() != LinkRegistry::Linked && stuck.portName == portName) {
        // Its link stays closed: no device-link frame goes to its bootloader.
        result.cardType = stuck.cardType;
        result.status = KestrelCli::NeedsFirmware;
        if (!takesBoardInBootloader)
            CliError{KestrelCli::NeedsFirmware,
                     QStringLiteral("%1 on %2: MCU %3 (write it with kestrel-cli upgrade PACKAGE)")
                         .arg(CardCatalogue::displayName(stuck.cardType, 0), portName,
                              VersionReport::needsFirmwareText()),
                     QStringLiteral("probe")}
                .print(err, QString());
        return result;
    }
    if (stateOf() != LinkRegistry::Linked) {
        result.status =
            CliError{KestrelCli::NoAnswer,
                     QStringLiteral("the chassis on %1 did not answer the handshake").arg(portName),
                     QStringLiteral("handshake")}
                .print(err, QString());
        return result;
    }
    result.status = KestrelCli::Ok;
    return result;
}
