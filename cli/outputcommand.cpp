#include "cli/outputcommand.h"

#include "cli/chassisconnect.h"
#include "cli/kestrelcli.h"
#include "datamodel/controldatamodel.h"
#include "datamodel/outputtimingbuilder.h"
#include "datamodel/timingcalculator.h"
#include "systemcontrol/controlleroutset.h"
#include "systemcontrol/maincontroller.h"
#include "systemcontrol/resultmodel.h"

#include <QCommandLineParser>
#include <QJsonDocument>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace {

constexpr int IdentityWaitMs = 1000;
// Replies to the read sequence: timing, custom flag, interface, output mode, split mode.
constexpr int ReadReplies = 5;
constexpr int ReplyGraceMs = 2000;
constexpr int WriteReplyMs = 5000;
constexpr int OutputCard = 13;

// Runs work on a worker thread while the event loop handles the replies.
void runOnWorker(const std::function<void()> &work)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    ChassisConnect::waitFor([&done] { return done.load(); }, -1);
    worker.join();
}

ControllerOutSet *outputController()
{
    return qobject_cast<ControllerOutSet *>(MainController::instance()->controller(ControllerOutSet::Kind));
}

const char *splitName(int code)
{
    static const char *const names[] = {"2x2", "1x4", "4x1", "1x2", "2x1", "1x3", "3x1"};
    return code >= 0 && code < 7 ? names[code] : "?";
}

} // namespace

OutputCommand::OutputCommand(QTextStream &out, QTextStream &err) : m_out(out), m_err(err) {}

QString OutputCommand::text(const OutputTimingRecord &r)
{
    return QStringLiteral("resolution    %1x%2 at %3 Hz\n"
                          "horizontal    total %4, front porch %5, sync %6, back porch %7, polarity %8\n"
                          "vertical      total %9, front porch %10, sync %11, back porch %12, polarity %13\n"
                          "pixel clock   %14 Hz\n"
                          "output mode   %15\n"
                          "interface     %16, pass-through %17\n"
                          "split mode    %18\n"
                          "custom timing %19\n")
        .arg(r.hActive)
        .arg(r.vActive)
        .arg(r.frameRate100 / 100.0)
        .arg(r.hTotal)
        .arg(r.hFrontPorch)
        .arg(r.hSync)
        .arg(r.hBackPorch)
        .arg(r.hPolarity ? "+" : "-")
        .arg(r.vTotal)
        .arg(r.vFrontPorch)
        .arg(r.vSync)
        .arg(r.vBackPorch)
        .arg(r.vPolarity ? "+" : "-")
        .arg(qint64(r.pixelClock) * 10000)
        .arg(r.outputMode == 2   ? "4K"
             : r.outputMode == 0 ? "2K"
                                 : QString::number(r.outputMode))
        .arg(r.interfaceIndex == 2 ? "DP" : "HDMI")
        .arg(r.passThrough ? "on" : "off")
        .arg(splitName(r.splitMode))
        .arg(r.customTiming ? "yes" : "no");
}

QJsonObject OutputCommand::jsonOf(const OutputTimingRecord &r)
{
    return QJsonObject{{"hActive", r.hActive},
                       {"hFrontPorch", r.hFrontPorch},
                       {"hSync", r.hSync},
                       {"hBackPorch", r.hBackPorch},
                       {"hTotal", r.hTotal},
                       {"hPolarity", r.hPolarity},
                       {"vActive", r.vActive},
                       {"vFrontPorch", r.vFrontPorch},
                       {"vSync", r.vSync},
                       {"vBackPorch", r.vBackPorch},
                       {"vTotal", r.vTotal},
                       {"vPolarity", r.vPolarity},
                       {"frameRate", r.frameRate100 / 100.0},
                       {"pixelClockHz", double(qint64(r.pixelClock) * 10000)},
                       {"outputMode", r.outputMode},
                       {"interface", r.interfaceIndex == 2 ? "DP" : "HDMI"},
                       {"passThrough", r.passThrough},
                       {"splitMode", splitName(r.splitMode)},
                       {"customTiming", r.customTiming}};
}

int OutputCommand::run(const QStringList &arguments)
{
    const QString sub = arguments.value(1);
    const QStringList rest = QStringList{arguments.value(0)} + arguments.mid(2);
    if (sub == QLatin1String("get"))
        return get(rest);
    if (sub == QLatin1String("set"))
        return set(rest);
    if (sub == QLatin1String("reset"))
        return reset(rest);
    m_err << "kestrel-cli output: say get, set or reset\n";
    return KestrelCli::UsageError;
}

bool OutputCommand::connect(const QString &port, int *status)
{
    const ChassisConnect::Result link = ChassisConnect::open(port, m_err);
    *status = link.status;
    if (link.status != KestrelCli::Ok)
        return false;
    m_portName = link.portName;
    FirewareModel &cards = ControlDataModel::instance()->firewareModel;
    ChassisConnect::waitFor([&] { return !cards.programs().isEmpty(); }, IdentityWaitMs);
    if (!outputController()) {
        *status = KestrelCli::NoAnswer;
        return false;
    }
    return true;
}

bool OutputCommand::readBack()
{
    int replies = 0;
    const auto counter = QObject::connect(ResultModel::instance(),
                                          qOverload<int, int>(&ResultModel::signal_sendOutputSetInfo_changed),
                                          [&replies](int kind, int) {
                                              if (kind == ControllerOutSet::Kind)
                                                  ++replies;
                                          });
    ControllerOutSet *controller = outputController();
    runOnWorker([controller] { controller->readDeviceInfo(ControllerOutSet::CodeRead, QString()); });
    ChassisConnect::waitFor([&replies] { return replies >= ReadReplies; }, ReplyGraceMs);
    QObject::disconnect(counter);
    return replies > 0 && !ControlDataModel::instance()->rOutputSetDataModel.timingRecords.isEmpty();
}

int OutputCommand::printRecord(bool json)
{
    const OutputTimingRecord &record =
        *ControlDataModel::instance()->rOutputSetDataModel.timingRecords.first();
    if (json)
        m_out << QJsonDocument(jsonOf(record)).toJson();
    else
        m_out << text(record);
    m_out.flush();
    return KestrelCli::Ok;
}

int OutputCommand::get(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption port = ChassisConnect::portOption();
    const QCommandLineOption json = ChassisConnect::jsonOption();
    parser.addOptions({port, json});
    if (!ChassisConnect::parseOptionsOnly(parser, arguments, QStringLiteral("output get"), m_err))
        return KestrelCli::UsageError;
    int status = 0;
    if (!connect(parser.value(port), &status))
        return status;
    if (!readBack()) {
        m_err << "kestrel-cli output get: the card on " << m_portName << " did not answer\n";
        return KestrelCli::TimedOut;
    }
    return printRecord(parser.isSet(json));
}

int OutputCommand::reset(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption port = ChassisConnect::portOption();
    parser.addOption(port);
    if (!ChassisConnect::parseOptionsOnly(parser, arguments, QStringLiteral("output reset"), m_err))
        return KestrelCli::UsageError;
    int status = 0;
    if (!connect(parser.value(port), &status))
        return status;
    int outcome = -1;
    const auto watcher = QObject::connect(ResultModel::instance(), &ResultModel::signal_ResultModel_Changed,
                                          [&outcome](bool ok, ST_ResultData r) {
                                              if (r.resultType == ResultCode::OutputSetting)
                                                  outcome = ok && r.resetSucceeded ? 1 : 0;
                                          });
    outputController()->writeDeviceInfo(ControllerOutSet::CodeFactoryReset, QString());
    ChassisConnect::waitFor([&outcome] { return outcome >= 0; }, WriteReplyMs);
    QObject::disconnect(watcher);
    if (outcome < 0) {
        m_err << "kestrel-cli output reset: no answer from " << m_portName << "\n";
        return KestrelCli::TimedOut;
    }
    m_out << (outcome ? "factory reset done\n" : "factory reset refused by the card\n");
    m_out.flush();
    return outcome ? KestrelCli::Ok : KestrelCli::CommandFailed;
}

int OutputCommand::set(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption port = ChassisConnect::portOption();
    const QCommandLineOption json = ChassisConnect::jsonOption();
    const QCommandLineOption resolution("resolution", "W*H.", "W*H");
    const QCommandLineOption rate("rate", "Frame rate.", "R");
    const QCommandLineOption cardClass("card-class", "4k, dvi, hdmi2k, sdi or multi.", "CLASS");
    const QCommandLineOption custom("custom", "A custom timing.");
    const QCommandLineOption mode("mode", "2k or 4k.", "MODE");
    const QCommandLineOption split("split", "2x2, 1x4, 4x1, 1x2, 2x1, 1x3 or 3x1.", "SPLIT");
    const QCommandLineOption interface("interface", "hdmi or dp.", "IF");
    const QCommandLineOption passThrough("pass-through", "on or off.", "ON|OFF");
    QList<QCommandLineOption> advanced;
    for (const char *name : {"hfp", "hsync", "htotal", "vfp", "vsync", "vtotal"})
        advanced.append(QCommandLineOption(QString::fromLatin1(name), "Custom timing value.", "N"));
    parser.addOptions({port, json, resolution, rate, cardClass, custom, mode, split, interface, passThrough});
    parser.addOptions(advanced);
    const auto fail = [this](const QString &why) {
        m_err << "kestrel-cli output set: " << why << "\n";
        return int(KestrelCli::UsageError);
    };
    if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty())
        return fail(parser.errorText().isEmpty() ? QStringLiteral("takes no positional arguments")
                                                 : parser.errorText());

    OutputTimingBuilder::Request request;
    if (!OutputChoices::parseResolution(parser.value(resolution), request.width, request.height))
        return fail(QStringLiteral("--resolution needs WIDTH*HEIGHT, e.g. 1920*1080"));
    bool rateOk = false;
    request.frameRate = parser.value(rate).toDouble(&rateOk);
    if (!rateOk || request.frameRate <= 0)
        return fail(QStringLiteral("--rate needs a frame rate, e.g. 59.94"));

    using CC = OutputChoices::CardClass;
    const QMap<QString, CC> classes = {{"4k", CC::Card4K},
                                       {"dvi", CC::Dvi},
                                       {"hdmi2k", CC::Hdmi2K},
                                       {"sdi", CC::Sdi},
                                       {"multi", CC::MultiOutput}};
    request.cardClass = CC::MultiOutput; // the output unit's card
    if (parser.isSet(cardClass)) {
        if (!classes.contains(parser.value(cardClass).toLower()))
            return fail(QStringLiteral("--card-class is one of 4k, dvi, hdmi2k, sdi, multi"));
        request.cardClass = classes.value(parser.value(cardClass).toLower());
    }
    request.sdiCard = request.cardClass == CC::Sdi;
    if (parser.isSet(mode)) {
        const QString m = parser.value(mode).toLower();
        if (m != "2k" && m != "4k")
            return fail(QStringLiteral("--mode is 2k or 4k"));
        request.outputMode = m == "2k" ? 0 : 2;
    }
    if (parser.isSet(split)) {
        const QStringList names = {"2x2", "1x4", "4x1", "1x2", "2x1", "1x3", "3x1"};
        request.splitMode = int(names.indexOf(parser.value(split).toLower()));
        if (request.splitMode < 0)
            return fail(QStringLiteral("--split is one of %1").arg(names.join(", ")));
    }
    QString interfaceName;
    if (parser.isSet(interface)) {
        interfaceName = parser.value(interface).toLower();
        if (interfaceName != "hdmi" && interfaceName != "dp")
            return fail(QStringLiteral("--interface is hdmi or dp"));
        request.interfaceText = interfaceName.toUpper();
    }
    bool passOn = false;
    if (parser.isSet(passThrough)) {
        const QString p = parser.value(passThrough).toLower();
        if (p != "on" && p != "off")
            return fail(QStringLiteral("--pass-through is on or off"));
        passOn = p == "on";
    }
    request.kind = passOn                 ? OutputTimingBuilder::Kind::PassThrough
                   : parser.isSet(custom) ? OutputTimingBuilder::Kind::Custom
                                          : OutputTimingBuilder::Kind::Preset;

    int given = 0;
    int values[6] = {};
    for (int i = 0; i < advanced.size(); ++i) {
        if (!parser.isSet(advanced[i]))
            continue;
        bool ok = false;
        values[i] = parser.value(advanced[i]).toInt(&ok);
        if (!ok)
            return fail(QStringLiteral("--%1 needs a whole number").arg(advanced[i].names().first()));
        ++given;
    }
    if (given > 0 && (given != 6 || request.kind != OutputTimingBuilder::Kind::Custom))
        return fail(QStringLiteral("a custom timing needs --custom with all of --hfp --hsync --htotal --vfp "
                                   "--vsync --vtotal"));
    if (given == 6) {
        request.advanced = true;
        request.hFrontPorch = values[0];
        request.hSync = values[1];
        request.hTotal = values[2];
        request.vFrontPorch = values[3];
        request.vSync = values[4];
        request.vTotal = values[5];
    }

    if (request.kind == OutputTimingBuilder::Kind::Preset) {
        // What the window would offer for this card.
        const auto outputMode =
            request.outputMode == 0 ? OutputChoices::OutputMode::Mode2K : OutputChoices::OutputMode::Mode4K;
        const QStringList offered =
            OutputChoices::resolutionsFor(request.cardClass, outputMode, request.splitMode);
        const QString size = QStringLiteral("%1*%2").arg(request.width).arg(request.height);
        if (!offered.contains(size))
            return fail(
                QStringLiteral("%1 is not offered for this card (offered: %2)").arg(size, offered.join(' ')));
        const QStringList rates = TimingCalculator::frameRateChoices(
            request.cardClass, request.splitMode, outputMode, request.width, request.height);
        if (!rates.contains(TimingCalculator::frameRateText(int(std::lround(request.frameRate * 100)))))
            return fail(QStringLiteral("%1 Hz is not offered at %2 (offered: %3)")
                            .arg(request.frameRate)
                            .arg(size, rates.join(' ')));
    }

    const OutputTimingBuilder::Outcome outcome = OutputTimingBuilder::build(request);
    if (outcome.status != OutputTimingBuilder::Status::Ok)
        return fail(outcome.message + QStringLiteral("; nothing written"));

    int status = 0;
    if (!connect(parser.value(port), &status))
        return status;
    const ProgramInfo card = ControlDataModel::instance()->firewareModel.programs().value(0);
    if (!parser.isSet(cardClass) && card.cardType() != OutputCard)
        return fail(QStringLiteral("the chassis reported no output unit; name the card with --card-class"));

    EdidDataModel edid = outcome.edid;
    if (request.outputMode == 0 || request.outputMode == 2)
        edid.outputMode = request.outputMode;
    if (request.splitMode >= 0)
        edid.splitMode = request.splitMode;
    if (!interfaceName.isEmpty())
        edid.interfaceCode = interfaceName == "dp" ? 4 : 2;
    edid.passThrough = passOn ? 1 : 0;
    ControlDataModel::instance()->edidDataModel = edid;

    int written = -1;
    const auto watcher = QObject::connect(ResultModel::instance(), &ResultModel::signal_ResultModel_Changed,
                                          [&written](bool ok, ST_ResultData r) {
                                              if (r.resultType == ResultCode::OutputSetting)
                                                  written = ok ? 1 : 0;
                                          });
    ControllerOutSet *controller = outputController();
    const bool writeMode = parser.isSet(mode);
    const bool writeSplit = parser.isSet(split);
    const bool writeInterface = parser.isSet(interface) || parser.isSet(passThrough);
    runOnWorker([=] {
        controller->writeDeviceInfo(ControllerOutSet::CodeTiming, QString());
        if (writeMode)
            controller->writeDeviceInfo(ControllerOutSet::CodeOutputMode, QString());
        if (writeSplit)
            controller->writeDeviceInfo(ControllerOutSet::CodeSplitMode, QString());
        if (writeInterface)
            controller->writeDeviceInfo(ControllerOutSet::CodeInterface, QString());
    });
    ChassisConnect::waitFor([&written] { return written >= 0; }, WriteReplyMs);
    QObject::disconnect(watcher);
    if (written < 0) {
        m_err << "kestrel-cli output set: the card on " << m_portName << " did not answer the timing write\n";
        return KestrelCli::TimedOut;
    }
    if (written == 0) {
        m_err << "kestrel-cli output set: the card refused the timing\n";
        return KestrelCli::CommandFailed;
    }
    if (!readBack()) {
        m_err << "kestrel-cli output set: written, but the card did not answer the read-back\n";
        return KestrelCli::TimedOut;
    }
    return printRecord(parser.isSet(json));
}
