/*
 * Runs one invocation of the command-line program, from its argument list to its exit status.
 * run() calls runArguments(), which answers the help forms, sets up configuration, log, language
 * and the adapter switch, arms a CliStop for the stop signals, and passes the rest to
 * runCommand(). runCommand() hands m_out and m_err to a per-command class, or handles ports and
 * versions here. Both streams write through taps, so afterwards run() can tell whether standard
 * output received anything and read the last error line. From that it builds a JSON error object
 * for a --json run that failed before its report began.
 */
#include "cli/kestrelcli.h"

#include "cli/chassisconnect.h"
#include "cli/clierror.h"
#include "cli/clistop.h"
#include "cli/commandhelp.h"
#include "cli/monitorcommand.h"
#include "cli/outputcommand.h"
#include "cli/probecommand.h"
#include "cli/selfcheckcommand.h"
#include "cli/timingcommand.h"
#include "cli/upgradecommand.h"
#include "cli/versionreport.h"
#include "common/appfolders.h"
#include "common/languagetable.h"
#include "datamodel/cardcatalogue.h"
#include "datamodel/controldatamodel.h"
#include "datamodel/inforofconfig.h"
#include "platform/stopsignals.h"
#include "shell/logsetup.h"
#include "systemcomm/portcandidates.h"
#include "systemcomm/serialportcontroller.h"
#include "systemcontrol/controllerfireware.h"
#include "systemcontrol/controllerfirewareupgrade.h"
#include "systemcontrol/maincontroller.h"
#include "systemcontrol/resultmodel.h"
#include "systemcontrol/stm32bootloaderclient.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// From construction on, each stream writes into its tap; run() later asks the output tap how many
// bytes it took and the error tap for its last line.
KestrelCli::KestrelCli() : m_out(&m_outTap), m_err(&m_errTap)
{
    // Reports and JSON are UTF-8 whatever the locale says.
    m_out.setCodec("UTF-8");
    m_err.setCodec("UTF-8");
}

// Returns the status it was given, so callers can end with return usage(...). Running the program
// with no command prints the overview on standard error and returns UsageError.
int KestrelCli::usage(int status)
{
    (status == Ok ? m_out : m_err) << CommandHelp::overview();
    return status;
}

int KestrelCli::run(const QStringList &arguments)
{
    const int status = runArguments(arguments);
    m_out.flush();
    m_err.flush();
    // A stopped command's leftovers went nowhere; what follows is printed again.
    m_out.setDevice(&m_outTap);
    m_err.setDevice(&m_errTap);
    // Only the exact token --json after the command counts. It is looked for without a parser,
    // since the command's own parser is gone by now.
    const bool json = arguments.mid(2).contains(QLatin1String("--json"));
    // Nothing is added when the run succeeded, when plain text was asked for, or when the command
    // already wrote to standard output. In the last case its report stands, and a second JSON
    // document after it would break a reader expecting one.
    if (status == Ok || !json || m_outTap.bytesWritten() > 0)
        return status;
    // The command failed before its report began (a port that does not exist, a package
    // that cannot be read, a usage error): the reason it printed becomes the error object.
    CliError error = CliError::lastPrinted();
    // A stop outranks any recorded error: status is then the signal's exit status from endStopped,
    // and the error names the signal with the step "stop".
    if (CliStop::requested()) {
        error = CliError{status, QStringLiteral("stopped by %1").arg(StopSignals::name(CliStop::signalNumber())),
                         QStringLiteral("stop")};
    } else if (error.code != status) {
        QString message = m_errTap.lastLine();
        if (message.startsWith(QLatin1String("kestrel-cli")))
            message = message.section(QLatin1String(": "), 1);
        error = CliError{status, message.isEmpty() ? QStringLiteral("failed with status %1").arg(status) : message,
                         status == UsageError ? QStringLiteral("usage") : arguments.value(1)};
    }
    m_out << QJsonDocument(error.addTo(QJsonObject{{QStringLiteral("command"), arguments.value(1)}})).toJson();
    m_out.flush();
    return status;
}

int KestrelCli::runArguments(const QStringList &arguments)
{
    if (arguments.size() < 2)
        return usage(UsageError);
    const QString command = arguments.at(1);
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help"))
        return usage(Ok);
    const QStringList commandArguments = arguments.mid(2);
    // A command's help is shown only for a known name, and for --help or -h anywhere in its
    // arguments, even as another option's value. It comes before any configuration or log setup,
    // so it works even when those would fail. An unknown name with --help falls through to
    // runCommand.
    if (!CommandHelp::forCommand(command).isEmpty() && (commandArguments.contains(QLatin1String("--help")) ||
                                                        commandArguments.contains(QLatin1String("-h")))) {
        m_out << CommandHelp::forCommand(command);
        m_out.flush();
        return Ok;
    }

    // The configuration beside the program, unless the caller chose one; the current
    // directory stays the caller's.
    if (qEnvironmentVariableIsEmpty("KESTREL_CONFIG")) {
        qputenv("KESTREL_CONFIG", QDir(AppFolders::programFilesFolder())
                                      .filePath(QStringLiteral("Config/Config.ini"))
                                      .toLocal8Bit());
    }
    LogSetup::initWithoutConsole();
    // A command owns the device link for its whole run, as the window's operations do:
    // the host reports stay quiet meanwhile.
    ControlDataModel::instance()->equipmentAlarmDataModel.alarmPaused = true;
    // Standard output carries the commands' reports (JSON with --json).
    Stm32BootloaderClient::setSummaryStream(stderr);
    languageTable().loadFile(QDir(AppFolders::programFilesFolder())
                                 .filePath(LanguageTable::fileForLanguage(InforOfConfig::languageSetting())));

    // The program name stays first because QCommandLineParser::parse treats the first entry as the
    // program name and skips it; the command word is dropped. Every --prepare-adapter is removed
    // wherever it stands, so no command's parser sees an option it does not declare.
    QStringList rest = QStringList{arguments.at(0)} + arguments.mid(2);
    // Writing an adapter's EEPROM needs the operator's explicit word.
    if (rest.removeAll(QStringLiteral("--prepare-adapter")) > 0)
        ControllerFirewareUpgrade::setAdapterPreparationAllowed(true);

    // SIGINT, SIGTERM and SIGHUP stop the command at its next safe point. An upgrade tells
    // the operator itself how it stopped; the other commands only end, their half-made
    // reports left unprinted.
    const bool upgrade = command == QLatin1String("upgrade");
    // The stop object lives until runArguments returns, covering runCommand and endStopped. The
    // handler writes its notice through its own stream on stderr, so the notice bypasses the error
    // tap and never becomes the line run() turns into an error message. For other commands it
    // flushes the streams and points both at m_discarded, dropping the rest of the interrupted
    // command's output.
    CliStop stop([this, command, upgrade](int signalNumber) {
        QTextStream err(stderr);
        err << "kestrel-cli " << command << ": " << StopSignals::name(signalNumber)
            << " received; stopping at the next safe point\n";
        if (upgrade && ControllerFirewareUpgrade::boardState() ==
                           ControllerFirewareUpgrade::BoardState::BootloaderErasing)
            err << "kestrel-cli upgrade: the board's flash is being erased and written: the write is "
                   "finished first (a second signal stops at once and leaves the board in its bootloader "
                   "with its flash erased)\n";
        err.flush();
        if (!upgrade) {
            m_out.flush();
            m_err.flush();
            m_out.setString(&m_discarded);
            m_err.setString(&m_discarded);
        }
    });
    // If a stop was requested by the time the command returns, the status becomes the signal's,
    // whatever the command returned.
    const int status = runCommand(command, rest);
    if (CliStop::requested())
        return endStopped(command);
    return status;
}

// For example, SIGTERM during selfcheck with port P open prints "kestrel-cli selfcheck: stopped
// by", the signal's name and "; P released", then returns the signal's exit status (143 in the
// help text).
int KestrelCli::endStopped(const QString &command)
{
    const int signalNumber = CliStop::signalNumber();
    QTextStream err(stderr);
    QStringList released;
    // ports and timing never open a chassis link, so there is nothing to release.
    if (command != QLatin1String("ports") && command != QLatin1String("timing")) {
        // The port and its adapter go back to the system now, not at the process's end.
        const LinkMap links = MainController::instance()->links();
        for (auto it = links.begin(); it != links.end(); ++it) {
            // A link is named as released only if it was open; every non-null link is closed
            // either way, and null entries are skipped.
            if (it.value() && it.value()->isOpen())
                released << it.key();
            if (it.value())
                it.value()->close();
        }
    }
    if (command != QLatin1String("upgrade")) {
        err << "kestrel-cli " << command << ": stopped by " << StopSignals::name(signalNumber);
        if (!released.isEmpty())
            err << "; " << released.join(QStringLiteral(", ")) << " released";
        err << "\n";
    }
    err.flush();
    return StopSignals::exitStatus(signalNumber);
}

// Each command object writes through m_out and m_err, so its output passes the taps and is dropped
// along with the rest after a stop.
int KestrelCli::runCommand(const QString &command, const QStringList &rest)
{
    if (command == QLatin1String("ports"))
        return runPorts(rest);
    if (command == QLatin1String("versions"))
        return runVersions(rest);
    if (command == QLatin1String("output"))
        return OutputCommand(m_out, m_err).run(rest);
    if (command == QLatin1String("timing"))
        return TimingCommand(m_out, m_err).run(rest);
    if (command == QLatin1String("selfcheck"))
        return SelfCheckCommand(m_out, m_err).run(rest);
    if (command == QLatin1String("monitor"))
        return MonitorCommand(m_out, m_err).run(rest);
    if (command == QLatin1String("probe"))
        return ProbeCommand(m_out, m_err).run(rest);
    if (command == QLatin1String("upgrade"))
        return UpgradeCommand(m_out, m_err).run(rest);
    m_err << "kestrel-cli: unknown command \"" << command << "\"\n";
    return usage(UsageError);
}

int KestrelCli::runPorts(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print JSON."));
    parser.addOption(json);
    if (!parser.parse(arguments)) {
        m_err << "kestrel-cli ports: " << parser.errorText() << "\n";
        return UsageError;
    }
    const InforOfConfig::Device device = InforOfConfig::deviceOf();
    const QList<PortCandidate> ports = PortCandidates::list(device.portDescriptions, device.ports);
    if (parser.isSet(json)) {
        QJsonArray list;
        for (const PortCandidate &p : ports) {
            list.append(QJsonObject{{QStringLiteral("port"), p.name},
                                    {QStringLiteral("description"), p.description},
                                    {QStringLiteral("number"), p.number}});
        }
        m_out << QJsonDocument(QJsonObject{{QStringLiteral("ports"), list}}).toJson();
    } else {
        // With no candidates, the text form prints "no candidate port" and the JSON form prints an
        // empty list; both return NoPort. Because standard output then holds a report, run() adds
        // no error object.
        if (ports.isEmpty())
            m_out << "no candidate port\n";
        for (const PortCandidate &p : ports)
            m_out << p.name << "\t" << p.description << "\t" << p.number << "\n";
    }
    m_out.flush();
    return ports.isEmpty() ? NoPort : Ok;
}

// Used when the link opened onto a board whose MCU waits in its bootloader. Only cards from both
// program lists that are in that state on this port are listed. The JSON form carries the
// NeedsFirmware error inside the report object; the status is whatever print returns.
int KestrelCli::reportBoardInBootloader(const ChassisConnect::Result &link, bool json)
{
    const FirewareModel &model = ControlDataModel::instance()->firewareModel;
    QList<ProgramInfo> cards;
    for (const ProgramInfo &card : model.programs() + model.capturePrograms()) {
        if (card.mcuInBootloader() && card.portName() == link.portName)
            cards.append(card);
    }
    const CliError error{NeedsFirmware,
                         QStringLiteral("%1 on %2: MCU %3 (write it with kestrel-cli upgrade PACKAGE)")
                             .arg(CardCatalogue::displayName(link.cardType, 0), link.portName,
                                  VersionReport::needsFirmwareText()),
                         QStringLiteral("probe")};
    if (json)
        m_out << QJsonDocument(error.addTo(VersionReport::json(link.portName, cards))).toJson();
    else
        m_out << VersionReport::text(link.portName, cards);
    m_out.flush();
    return error.print(m_err, QStringLiteral("versions"));
}

int KestrelCli::runVersions(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption port = ChassisConnect::portOption();
    const QCommandLineOption json = ChassisConnect::jsonOption();
    const QCommandLineOption wait(QStringLiteral("wait"), QStringLiteral("Wait for the version answers, ms."),
                                  QStringLiteral("MS"), QStringLiteral("3000"));
    parser.addOptions({port, json, wait});
    if (!parser.parse(arguments)) {
        m_err << "kestrel-cli versions: " << parser.errorText() << "\n";
        return UsageError;
    }
    bool waitOk = false;
    // toInt fails on "abc" or "1.5"; a negative number is refused too, while 0 is accepted.
    const int waitMs = parser.value(wait).toInt(&waitOk);
    if (!waitOk || waitMs < 0) {
        m_err << "kestrel-cli versions: --wait takes a number of milliseconds\n";
        return UsageError;
    }

    const ChassisConnect::Result link = ChassisConnect::open(parser.value(port), m_err, true, true);
    if (link.status == NeedsFirmware)
        return reportBoardInBootloader(link, parser.isSet(json));
    if (link.status != Ok)
        return link.status;
    const QString portName = link.portName;
    MainController *main = MainController::instance();

    int answers = 0;
    // answers is captured by reference, so the connection is dropped right after the wait, before
    // the variable goes out of scope. Only changes of type 5 are counted, and two of them make a
    // complete answer.
    const auto counter = QObject::connect(ResultModel::instance(),
                                          qOverload<int, int>(&ResultModel::signal_autoSyncModelData_Changed),
                                          [&answers](int changeType, int) {
                                              if (changeType == 5)
                                                  ++answers;
                                          });
    // The query is sent after the counter is connected, so an early answer is not missed.
    main->queryController({ControllerFireware::Kind, ControllerFireware::CodeVersionQuery, portName});
    const bool complete = ChassisConnect::waitFor([&] { return answers >= 2; }, waitMs);
    QObject::disconnect(counter);
    // With no answer at all, nothing reaches standard output, so a --json run gets its error
    // object from run().
    if (answers == 0)
        return CliError{NoVersion,
                        QStringLiteral("no version answer from %1 within %2 ms").arg(portName).arg(waitMs),
                        QStringLiteral("versions")}
            .print(m_err, QString());

    const QList<ProgramInfo> cards = ControlDataModel::instance()->firewareModel.programs();
    if (parser.isSet(json))
        m_out << QJsonDocument(VersionReport::json(portName, cards)).toJson();
    else
        m_out << VersionReport::text(portName, cards);
    m_out.flush();
    // A partial answer still prints what the model holds, then fails with NoVersion: one answer
    // within 3000 ms gives "only 1 of 2 version answers". With --json, the report is already on
    // standard output, so this error reaches only standard error.
    if (!complete)
        return CliError{NoVersion,
                        QStringLiteral("only %1 of 2 version answers from %2 within %3 ms")
                            .arg(answers)
                            .arg(portName)
                            .arg(waitMs),
                        QStringLiteral("versions")}
            .print(m_err, QString());
    return Ok;
}
