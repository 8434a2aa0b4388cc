/*
 * Samples the host's load, address, capture inputs and data-port links into an
 * EquipmentAlarmDataModel through HostSampler, and prints each sample as text or JSON. It does
 * this once with --once, or again after every ControllerEquipmentAlarm::ResourcePeriodMs until
 * CliStop reports a stop request. With --port it also builds the resource and port reports from
 * the same sample with AlarmReports and frames them with buildEmbFrame. It then writes them to the
 * chassis link and lists each frame with whether it reached the port. Every wait runs through
 * ChassisConnect::waitFor, so the event loop keeps going, and each is followed by a stop check
 * that ends the command with Ok.
 */
#include "cli/monitorcommand.h"

#include "cli/chassisconnect.h"
#include "cli/clierror.h"
#include "cli/clistop.h"
#include "cli/kestrelcli.h"
#include "datamodel/equipmentalarmdatamodel.h"
#include "systemcomm/embcommands.h"
#include "systemcomm/embframe.h"
#include "systemcomm/serialportcontroller.h"
#include "systemcontrol/alarmreports.h"
#include "systemcontrol/controllerequipmentalarm.h"
#include "systemcontrol/hostsampler.h"
#include "systemcontrol/maincontroller.h"

#include <hostmetrics/hmperformancelibrary.h>

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Joins the address parts with dots, so parts a, b and c give "a.b.c"; no parts give an empty
// string.
QString address(const EquipmentAlarmDataModel &s)
{
    QStringList parts;
    for (const std::string &part : s.addressParts)
        parts << QString::fromStdString(part);
    return parts.join(QLatin1Char('.'));
}

QJsonArray numbers(const QVector<int> &list)
{
    QJsonArray array;
    for (int n : list)
        array.append(n);
    return array;
}

// Input numbers for the text report: {1, 3} gives "1 3", and an empty list gives "none" so the
// line never ends blank.
QString listText(const QVector<int> &list)
{
    QStringList parts;
    for (int n : list)
        parts << QString::number(n);
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QLatin1Char(' '));
}

QJsonObject alarm(int check, int normal, int level)
{
    return QJsonObject{{"check", check}, {"normal", normal}, {"level", level}};
}

// How long the two reports may take to leave.
constexpr int SendLimitMs = 2000;

// One framed report of a round: its label for the output, its command code, its unframed payload
// and whether it reached the port. handedOver starts false, takes sendData's answer, and is
// cleared for every report when the flush fails.
struct SentReport
{
    const char *name;
    quint32 command;
    QByteArray payload;
    bool handedOver;
};

} // namespace

MonitorCommand::MonitorCommand(QTextStream &out, QTextStream &err) : m_out(out), m_err(err) {}

// Data ports become an object keyed by port number as text, since JSON keys are strings. The
// memory total goes in as a double because QJsonValue has no quint64 constructor.
QJsonObject MonitorCommand::json(const EquipmentAlarmDataModel &s, quint64 memoryTotalMiB)
{
    QJsonObject ports;
    for (auto it = s.portLinks.cbegin(); it != s.portLinks.cend(); ++it)
        ports.insert(QString::number(it.key()), it.value() ? QStringLiteral("up") : QStringLiteral("down"));
    return QJsonObject{
        {"cpuPercent", s.cpuUsage},
        {"gpuPercent", s.gpuUsage},
        {"memoryPercent", s.memoryUsage},
        {"memoryTotalMiB", double(memoryTotalMiB)},
        {"diskPercent", s.diskUsage},
        {"address", address(s)},
        {"captureInputs",
         QJsonObject{{"online", numbers(s.onlineInputs)}, {"offline", numbers(s.offlineInputs)}}},
        {"dataPorts", ports},
        {"alarmSettings", QJsonObject{{"cpu", alarm(s.cpuCheck, s.cpuNormal, s.cpuLevel)},
                                      {"gpu", alarm(s.gpuCheck, s.gpuNormal, s.gpuLevel)},
                                      {"memory", alarm(s.memoryCheck, s.memoryNormal, s.memoryLevel)},
                                      {"disk", alarm(s.diskCheck, s.diskNormal, s.diskLevel)}}}};
}

// Each single-argument arg() fills the lowest remaining marker, so the first five calls fill %1 to
// %5 and the last one fills %6 to %9 together. The lone % signs are not markers and stay. Ports
// read as "1 up, 2 down", or "none".
QString MonitorCommand::text(const EquipmentAlarmDataModel &s, quint64 memoryTotalMiB)
{
    QStringList ports;
    for (auto it = s.portLinks.cbegin(); it != s.portLinks.cend(); ++it)
        ports << QStringLiteral("%1 %2").arg(it.key()).arg(it.value() ? "up" : "down");
    return QStringLiteral("cpu           %1 %\n"
                          "gpu           %2 %\n"
                          "memory        %3 % of %4 MiB\n"
                          "disk          %5 %\n"
                          "address       %6\n"
                          "inputs        online: %7; offline: %8\n"
                          "data ports    %9\n")
        .arg(s.cpuUsage)
        .arg(s.gpuUsage)
        .arg(s.memoryUsage)
        .arg(memoryTotalMiB)
        .arg(s.diskUsage)
        .arg(address(s), listText(s.onlineInputs), listText(s.offlineInputs),
             ports.isEmpty() ? QStringLiteral("none") : ports.join(QStringLiteral(", ")));
}

int MonitorCommand::run(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption once(QStringLiteral("once"), QStringLiteral("One sample, then exit."));
    const QCommandLineOption port = ChassisConnect::portOption();
    const QCommandLineOption json = ChassisConnect::jsonOption();
    parser.addOptions({once, port, json});
    // A failed parse ends here with UsageError, before any port is opened.
    if (!ChassisConnect::parseOptionsOnly(parser, arguments, QStringLiteral("monitor"), m_err))
        return KestrelCli::UsageError;
    const bool asJson = parser.isSet(json);

    std::shared_ptr<SerialportController> link;
    QString portName;
    // Without --port the command only samples and prints: link stays null, so no report is built
    // or sent and sent stays empty.
    if (parser.isSet(port)) {
        const ChassisConnect::Result opened = ChassisConnect::open(parser.value(port), m_err);
        if (opened.status != KestrelCli::Ok)
            return opened.status;
        portName = opened.portName;
        // Opening the port is not enough, because the frames go through the controller
        // MainController keeps under that port name; if there is none, the command ends with
        // NoPort.
        link = MainController::instance()->links().value(portName);
        if (!link)
            return CliError{KestrelCli::NoPort, QStringLiteral("no link for %1").arg(portName),
                            QStringLiteral("connect")}
                .print(m_err, QStringLiteral("monitor"));
    }

    const hm::performance::HMPerformanceLibrary performance;
    HostSampler sampler(HostSampler::Sources(), performance);
    // Never changed, so each round starts from a copy of a default model and nothing from an
    // earlier round carries over.
    EquipmentAlarmDataModel shared;
    for (;;) {
        sampler.refreshNameLookup();
        EquipmentAlarmDataModel sample(shared);
        // The sampling pauses end early when the command is asked to stop.
        sampler.sampleResources(sample, [](int ms) {
            // The condition is never true, so each pause lasts its full ms while the event loop
            // runs; the return value tells the sampler whether to go on.
            ChassisConnect::waitFor([] { return false; }, ms);
            return !CliStop::requested();
        });
        // A stop during the resource pauses ends the command before the half-filled sample is
        // printed or sent.
        if (CliStop::requested())
            return KestrelCli::Ok;
        sampler.sampleInputsAndPorts(sample);
        sampler.readSettings(sample);
        const quint64 memoryTotal = performance.getRAMPerFormInfo().totalMB;

        QList<SentReport> sent;
        if (link) {
            // As the reporters send them: the resource report, then the port report.
            for (SentReport report : {SentReport{"resource report", EmbCommand::HostResourceReport,
                                                 AlarmReports::resourceReport(sample), false},
                                      SentReport{"port report", EmbCommand::HostPortStateReport,
                                                 AlarmReports::portReport(sample), false}}) {
                // sendData's answer only says the frame was accepted; the flush below decides
                // whether it counts as sent.
                report.handedOver = link->sendData(buildEmbFrame(true, report.command, report.payload));
                sent.append(report);
            }
            // Sent means written to the port, not only queued (the chassis does not answer).
            if (!link->flush(SendLimitMs)) {
                // If the flush does not finish within SendLimitMs, neither report counts as sent,
                // even one that sendData accepted.
                for (SentReport &report : sent)
                    report.handedOver = false;
            }
        }

        if (asJson) {
            QJsonObject report = MonitorCommand::json(sample, memoryTotal);
            if (link) {
                QJsonArray list;
                for (const SentReport &r : sent) {
                    list.append(QJsonObject{
                        {"report", QString::fromLatin1(r.name)},
                        {"command", QStringLiteral("0x%1").arg(r.command, 8, 16, QLatin1Char('0'))},
                        {"payload", QString::fromLatin1(r.payload.toHex())},
                        {"sent", r.handedOver}});
                }
                report.insert("port", portName);
                report.insert("reports", list);
            }
            // With --once the single document is indented; a running monitor writes one compact
            // document per line, so each sample stands as its own JSON line.
            m_out << QJsonDocument(report).toJson(parser.isSet(once) ? QJsonDocument::Indented
                                                                     : QJsonDocument::Compact);
            if (!parser.isSet(once))
                m_out << "\n";
        } else {
            m_out << text(sample, memoryTotal);
            for (const SentReport &r : sent) {
                // One line per report; for example, command 42 with a two-byte payload prints
                // "resource report 0x0000002a (2 bytes) sent to PORT: 0a 01".
                m_out << QStringLiteral("%1 0x%2 (%3 bytes) %4 %5: %6\n")
                             .arg(QLatin1String(r.name))
                             .arg(r.command, 8, 16, QLatin1Char('0'))
                             .arg(r.payload.size())
                             .arg(r.handedOver ? QStringLiteral("sent to") : QStringLiteral("NOT sent to"),
                                  portName, QString::fromLatin1(r.payload.toHex(' ')));
            }
            if (!parser.isSet(once))
                m_out << "\n";
        }
        m_out.flush();
        // An unsent report ends the command with CommandFailed only after the sample was printed
        // and flushed, so the output still shows which report failed. The resource report is
        // checked first.
        for (const SentReport &r : sent) {
            if (!r.handedOver)
                return CliError{
                    KestrelCli::CommandFailed,
                    QStringLiteral("the %1 could not be written to %2").arg(QLatin1String(r.name), portName),
                    QStringLiteral("send")}
                    .print(m_err, QStringLiteral("monitor"));
        }
        if (parser.isSet(once))
            return KestrelCli::Ok;
        // The reporters' period; the chassis expects no faster reports.
        ChassisConnect::waitFor([] { return false; }, ControllerEquipmentAlarm::ResourcePeriodMs);
        // A stop during the period wait ends with Ok after the last complete sample.
        if (CliStop::requested())
            return KestrelCli::Ok;
    }
}
