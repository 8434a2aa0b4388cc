/*
 * Implements the output sub-commands get, set and reset against the card that ControllerOutSet
 * drives. Each opens the port through ChassisConnect, waits for the chassis to identify its card,
 * then works through the controller; its replies reach this code as ResultModel signals, handled
 * while ChassisConnect::waitFor spins the event loop. get reads every group back with readBack and
 * prints the decoded record, and reset sends a factory reset and waits for its OutputSetting
 * result. set checks every option and builds the timing with OutputTimingBuilder before touching
 * the port, writes it, then reads back and compares. m_answered, filled by readBack, decides which
 * groups printRecord shows.
 */
#include "cli/outputcommand.h"

#include "cli/chassisconnect.h"
#include "cli/clierror.h"
#include "cli/kestrelcli.h"
#include "datamodel/controldatamodel.h"
#include "datamodel/outputtimingbuilder.h"
#include "datamodel/timingcalculator.h"
#include "systemcontrol/controlleroutset.h"
#include "systemcontrol/maincontroller.h"
#include "systemcontrol/resultmodel.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace {

// After the read sequence (1.2 s of requests) its last replies may still be on the way.
constexpr int ReplyGraceMs = 2000;
// How long set and reset wait for the card's OutputSetting result.
constexpr int WriteReplyMs = 5000;
// Card type that set takes as the output unit when --card-class is not given.
constexpr int OutputCard = 13;

// Runs work on a worker thread while the event loop handles the replies.
void runOnWorker(const std::function<void()> &work)
{
    // Atomic because the worker writes it while the main thread polls it from the wait.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    // The main thread keeps the event loop running here until done is set.
    ChassisConnect::waitFor([&done] { return done.load(); }, -1, false);
    // Joined after the wait, so the lambda's references to work and done never outlive this frame,
    // and the thread is never destroyed while joinable, which would call std::terminate.
    worker.join();
}

ControllerOutSet *outputController()
{
    // Null when MainController has no controller of ControllerOutSet's kind or it is of another
    // type; connect turns that into NoAnswer.
    return qobject_cast<ControllerOutSet *>(MainController::instance()->controller(ControllerOutSet::Kind));
}

QString splitName(int code)
{
    // Split codes 0 to 6 name the layouts in this order, the same order set maps --split from; any
    // other code, such as -1, is shown as its number.
    static const char *const names[] = {"2x2", "1x4", "4x1", "1x2", "2x1", "1x3", "3x1"};
    return code >= 0 && code < 7 ? QString::fromLatin1(names[code]) : QString::number(code);
}

QString modeName(int mode)
{
    // 0 reads 2K and 2 reads 4K, the values set writes for --mode; any other value is shown as its
    // number.
    return mode == 2 ? QStringLiteral("4K") : mode == 0 ? QStringLiteral("2K") : QString::number(mode);
}

QString interfaceName(int interfaceIndex)
{
    // Index 2 reads DP and every other index reads HDMI; mismatches first maps a written interface
    // code of 4 to index 2 and any other code to 1.
    return interfaceIndex == 2 ? QStringLiteral("DP") : QStringLiteral("HDMI");
}

} // namespace

OutputCommand::OutputCommand(QTextStream &out, QTextStream &err) : m_out(out), m_err(err) {}

// Names for the read replies in missing-reply messages; an unknown tag reads "reply N".
QString OutputCommand::replyName(int replyTag)
{
    switch (replyTag) {
    case ControllerOutSet::ReplyTimingRead:
        return QStringLiteral("timing");
    case ControllerOutSet::ReplyTransferRead:
        return QStringLiteral("custom-timing flag");
    case ControllerOutSet::ReplyInterfaceRead:
        return QStringLiteral("interface and pass-through");
    case ControllerOutSet::ReplyOutputModeRead:
        return QStringLiteral("output mode");
    case ControllerOutSet::ReplySplitModeRead:
        return QStringLiteral("split mode");
    default:
        return QStringLiteral("reply %1").arg(replyTag);
    }
}

// Only groups whose reply tag was counted are printed, so a partial read shows just what answered.
// The frame rate is held in hundredths (5994 prints 59.94) and the pixel clock in units of 10 kHz,
// multiplied in 64 bits so the Hz value cannot overflow int.
QString OutputCommand::text(const OutputTimingRecord &r, const QList<int> &answered)
{
    QString out;
    if (answered.contains(ControllerOutSet::ReplyTimingRead)) {
        out +=
            QStringLiteral("resolution    %1x%2 at %3 Hz\n"
                           "horizontal    total %4, front porch %5, sync %6, back porch %7, polarity %8\n"
                           "vertical      total %9, front porch %10, sync %11, back porch %12, polarity %13\n"
                           "pixel clock   %14 Hz\n")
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
                .arg(qint64(r.pixelClock) * 10000);
    }
    if (answered.contains(ControllerOutSet::ReplyOutputModeRead))
        out += QStringLiteral("output mode   %1\n").arg(modeName(r.outputMode));
    if (answered.contains(ControllerOutSet::ReplyInterfaceRead))
        out += QStringLiteral("interface     %1, pass-through %2\n")
                   .arg(interfaceName(r.interfaceIndex),
                        r.passThrough ? QStringLiteral("on") : QStringLiteral("off"));
    if (answered.contains(ControllerOutSet::ReplySplitModeRead))
        out += QStringLiteral("split mode    %1\n").arg(splitName(r.splitMode));
    if (answered.contains(ControllerOutSet::ReplyTransferRead))
        out += QStringLiteral("custom timing %1\n").arg(r.customTiming ? "yes" : "no");
    return out;
}

// Same rule as text: keys appear only for answered groups, so an empty answered list gives an
// empty object.
QJsonObject OutputCommand::jsonOf(const OutputTimingRecord &r, const QList<int> &answered)
{
    QJsonObject o;
    if (answered.contains(ControllerOutSet::ReplyTimingRead)) {
        o = QJsonObject{{"hActive", r.hActive},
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
                        {"pixelClockHz", double(qint64(r.pixelClock) * 10000)}};
    }
    if (answered.contains(ControllerOutSet::ReplyOutputModeRead))
        o.insert("outputMode", r.outputMode);
    if (answered.contains(ControllerOutSet::ReplyInterfaceRead)) {
        o.insert("interface", interfaceName(r.interfaceIndex));
        o.insert("passThrough", r.passThrough);
    }
    if (answered.contains(ControllerOutSet::ReplySplitModeRead))
        o.insert("splitMode", splitName(r.splitMode));
    if (answered.contains(ControllerOutSet::ReplyTransferRead))
        o.insert("customTiming", r.customTiming);
    return o;
}

// Lists each field whose written value differs from the read one as "name: written X, read Y".
// Written values are first cut to the width the card keeps, so an hActive of 70000 is compared as
// 4464. The timing fields and the custom flag are always compared, since set always writes the
// timing. Mode, interface with pass-through, and split are compared only when groups marks them
// written.
QStringList OutputCommand::mismatches(const EdidDataModel &w, const Written &groups,
                                      const OutputTimingRecord &r)
{
    QStringList out;
    const auto compare = [&out](const char *name, const QString &written, const QString &read) {
        if (written != read)
            out << QStringLiteral("%1: written %2, read %3").arg(QLatin1String(name), written, read);
    };
    const auto number = [&compare](const char *name, qint64 written, qint64 read) {
        compare(name, QString::number(written), QString::number(read));
    };
    // The card keeps what fits its fields: 16 bits of each timing value, one byte of the rest.
    number("hActive", w.hActive & 0xFFFF, r.hActive);
    number("hFrontPorch", w.hFrontPorch & 0xFFFF, r.hFrontPorch);
    number("hSync", w.hSync & 0xFFFF, r.hSync);
    number("hTotal", w.hTotal & 0xFFFF, r.hTotal);
    number("hPolarity", w.hPolarity & 0xFF, r.hPolarity);
    number("vActive", w.vActive & 0xFFFF, r.vActive);
    number("vFrontPorch", w.vFrontPorch & 0xFFFF, r.vFrontPorch);
    number("vSync", w.vSync & 0xFFFF, r.vSync);
    number("vTotal", w.vTotal & 0xFFFF, r.vTotal);
    number("vPolarity", w.vPolarity & 0xFF, r.vPolarity);
    number("frameRate100", w.frameRate100 & 0xFFFF, r.frameRate100);
    number("pixelClock", w.pixelClock & 0xFFFF, r.pixelClock);
    // Any non-zero written flag counts as 1.
    number("customTiming", w.customTiming != 0 ? 1 : 0, r.customTiming);
    if (groups.mode)
        compare("outputMode", modeName(w.outputMode & 0xFF), modeName(r.outputMode));
    if (groups.interface) {
        // The written code becomes a read-side index (4 is DP, anything else HDMI) before both
        // sides are named and compared.
        compare("interface", interfaceName((w.interfaceCode & 0xFF) == 4 ? 2 : 1),
                interfaceName(r.interfaceIndex));
        number("passThrough", w.passThrough & 0xFF, r.passThrough);
    }
    if (groups.split)
        compare("splitMode", splitName(w.splitMode & 0xFF), splitName(r.splitMode));
    return out;
}

int OutputCommand::run(const QStringList &arguments)
{
    // The action is taken out and the first element kept, because QCommandLineParser skips the
    // first element as the program name; for example [x, get, --json] runs get with [x, --json].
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

// Sets *status on every path: the open's status, or NoAnswer when the card gives no identity
// within IdentityWaitMs or no output controller exists. It is Ok when the call returns true.
// m_portName is kept for the messages of later steps.
bool OutputCommand::connect(const QString &port, int *status)
{
    const ChassisConnect::Result link = ChassisConnect::open(port, m_err);
    *status = link.status;
    if (link.status != KestrelCli::Ok)
        return false;
    m_portName = link.portName;
    if (!ChassisConnect::waitForIdentity(m_portName, ChassisConnect::IdentityWaitMs)) {
        *status = CliError{KestrelCli::NoAnswer,
                           QStringLiteral("the chassis on %1 did not identify its card").arg(m_portName),
                           QStringLiteral("identity")}
                      .print(m_err, QStringLiteral("output"));
        return false;
    }
    if (!outputController()) {
        *status = KestrelCli::NoAnswer;
        return false;
    }
    return true;
}

QStringList OutputCommand::readBack()
{
    // Emptied first so tags of an earlier read do not count; set reads back into the same list
    // after writing.
    m_answered.clear();
    QList<int> &answered = m_answered;
    // Every reply of the sequence is counted by its tag; the controller decodes it in the
    // same emission, before this wait looks again.
    const auto counter =
        QObject::connect(ResultModel::instance(), &ResultModel::signal_ReceiveEMBData_changed,
                         [&answered](CommonType::ST_CmdType type, UnPackgePara) {
                             // Only replies of the output controller's kind count, and each tag
                             // only once however often it repeats.
                             if (type.kind == ControllerOutSet::Kind && !answered.contains(type.code))
                                 answered.append(type.code);
                         });
    // True once every tag in ControllerOutSet::ReadReplies was seen, which ends the wait early.
    const auto complete = [&answered] {
        for (int tag : ControllerOutSet::ReadReplies) {
            if (!answered.contains(tag))
                return false;
        }
        return true;
    };
    ControllerOutSet *controller = outputController();
    // The read request runs on a worker while this thread keeps the event loop going, so replies
    // are counted during the request.
    runOnWorker([controller] { controller->readDeviceInfo(ControllerOutSet::CodeRead, QString()); });
    // A second wait for replies still on the way, which gives up after ReplyGraceMs.
    ChassisConnect::waitFor(complete, ReplyGraceMs);
    // Disconnected so that later replies no longer change m_answered.
    QObject::disconnect(counter);
    // The record exists once a timing reply came; without one nothing was decoded.
    if (ControlDataModel::instance()->rOutputSetDataModel.timingRecords.isEmpty())
        answered.clear();
    // Names each expected reply that did not come, in ReadReplies order. When ReadReplies holds
    // any tag, an empty list also means a timing record exists, since the counts were cleared
    // otherwise.
    QStringList missing;
    for (int tag : ControllerOutSet::ReadReplies) {
        if (!answered.contains(tag))
            missing << replyName(tag);
    }
    return missing;
}

int OutputCommand::printRecord(bool json, const CliError &error, const QString &command,
                               const QJsonObject &extra)
{
    // Shows the first decoded record, or a default-built one when there is none; in that case
    // answered is empty and none of its fields are printed.
    const QList<OutputTimingRecord *> &records =
        ControlDataModel::instance()->rOutputSetDataModel.timingRecords;
    const OutputTimingRecord empty{};
    const OutputTimingRecord &record = records.isEmpty() ? empty : *records.first();
    if (json) {
        QJsonObject report = jsonOf(record, m_answered);
        // extra is merged over the record's keys, so a key in both takes extra's value.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            report.insert(it.key(), it.value());
        // On error the JSON document still holds the record, with the error added next to it.
        m_out << QJsonDocument(error.isError() ? error.addTo(report) : report).toJson();
    } else {
        m_out << text(record, m_answered);
    }
    m_out.flush();
    // The record goes to standard output before the error goes to standard error, and the error's
    // print gives the exit status.
    return error.isError() ? error.print(m_err, command) : int(KestrelCli::Ok);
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
    const QStringList missing = readBack();
    // A default CliError is no error. Missing replies make it TimedOut, but the groups that
    // answered are still printed.
    CliError error;
    if (!missing.isEmpty())
        error = {KestrelCli::TimedOut,
                 QStringLiteral("the card on %1 did not answer the read of its %2")
                     .arg(m_portName, missing.join(", ")),
                 QStringLiteral("read")};
    return printRecord(parser.isSet(json), error, QStringLiteral("output get"));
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
    // -1 while waiting; 1 when an OutputSetting result reports success with resetSucceeded set; 0
    // for any other OutputSetting result. Results of other types are ignored.
    int outcome = -1;
    // Connected before the reset is sent, so a quick result is not lost.
    const auto watcher = QObject::connect(ResultModel::instance(), &ResultModel::signal_ResultModel_Changed,
                                          [&outcome](bool ok, ST_ResultData r) {
                                              if (r.resultType == ResultCode::OutputSetting)
                                                  outcome = ok && r.resetSucceeded ? 1 : 0;
                                          });
    // Sent on this thread; its result arrives while waitFor runs the event loop.
    outputController()->writeDeviceInfo(ControllerOutSet::CodeFactoryReset, QString());
    ChassisConnect::waitFor([&outcome] { return outcome >= 0; }, WriteReplyMs);
    QObject::disconnect(watcher);
    const QString command = QStringLiteral("output reset");
    if (outcome < 0)
        return CliError{KestrelCli::TimedOut,
                        QStringLiteral("the card on %1 did not answer the factory reset within %2 ms")
                            .arg(m_portName)
                            .arg(WriteReplyMs),
                        QStringLiteral("write")}
            .print(m_err, command);
    // The outcome is printed before a refusal becomes CommandFailed, so standard output shows it
    // either way.
    m_out << (outcome ? "factory reset done\n" : "factory reset refused by the card\n");
    m_out.flush();
    if (!outcome)
        return CliError{KestrelCli::CommandFailed,
                        QStringLiteral("the card on %1 refused the factory reset").arg(m_portName),
                        QStringLiteral("write")}
            .print(m_err, command);
    return KestrelCli::Ok;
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
    // A parse error or any positional argument is a UsageError, reported with the parser's text
    // when it has one.
    if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty())
        return fail(parser.errorText().isEmpty() ? QStringLiteral("takes no positional arguments")
                                                 : parser.errorText());

    OutputTimingBuilder::Request request;
    // Any --resolution value that parseResolution refuses ends the command before the port is
    // opened.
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
    // A given --card-class is matched case-insensitively against the five names.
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
        // 2k is written as mode 0 and 4k as 2, the values modeName reads back.
        request.outputMode = m == "2k" ? 0 : 2;
    }
    if (parser.isSet(split)) {
        const QStringList names = {"2x2", "1x4", "4x1", "1x2", "2x1", "1x3", "3x1"};
        // The position in names is the split code, so 1x4 becomes 1; an unknown name gives -1 and
        // is refused.
        request.splitMode = int(names.indexOf(parser.value(split).toLower()));
        if (request.splitMode < 0)
            return fail(QStringLiteral("--split is one of %1").arg(names.join(", ")));
    }
    QString interfaceName;
    if (parser.isSet(interface)) {
        interfaceName = parser.value(interface).toLower();
        if (interfaceName != "hdmi" && interfaceName != "dp")
            return fail(QStringLiteral("--interface is hdmi or dp"));
        // Kept in lower case for choosing the interface code below, and given to the builder in
        // upper case.
        request.interfaceText = interfaceName.toUpper();
    }
    bool passOn = false;
    if (parser.isSet(passThrough)) {
        const QString p = parser.value(passThrough).toLower();
        if (p != "on" && p != "off")
            return fail(QStringLiteral("--pass-through is on or off"));
        passOn = p == "on";
    }
    // Pass-through on wins over --custom, which wins over a preset; --pass-through off leaves the
    // choice to the other options.
    request.kind = passOn                 ? OutputTimingBuilder::Kind::PassThrough
                   : parser.isSet(custom) ? OutputTimingBuilder::Kind::Custom
                                          : OutputTimingBuilder::Kind::Preset;

    // values follows the order of advanced (hfp, hsync, htotal, vfp, vsync, vtotal), which is the
    // order copied into the request below.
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
    // The six values come all together or not at all, and only with the custom kind, so
    // --pass-through on with --custom and all six still fails.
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

    // A preset must be one the window lists. The size text, e.g. "1920*1080", must be among the
    // offered resolutions, and the rate, rounded to hundredths (59.94 becomes 5994), must match
    // the text of one of the frame-rate choices.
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

    // The whole timing is built and checked before connecting, so a request the builder refuses
    // never reaches the card.
    const OutputTimingBuilder::Outcome outcome = OutputTimingBuilder::build(request);
    if (outcome.status != OutputTimingBuilder::Status::Ok)
        return fail(outcome.message + QStringLiteral("; nothing written"));

    int status = 0;
    // Only now is the port opened; every option error above left the chassis untouched.
    if (!connect(parser.value(port), &status))
        return status;
    const ProgramInfo card = ControlDataModel::instance()->firewareModel.programs().value(0);
    // Without --card-class, the first program the chassis reported must be of type OutputCard;
    // otherwise the command ends as a usage error, after connecting but with nothing written.
    if (!parser.isSet(cardClass) && card.cardType() != OutputCard)
        return fail(QStringLiteral("the chassis reported no output unit; name the card with --card-class"));

    EdidDataModel edid = outcome.edid;
    // The built EDID is overlaid only with what the options chose: an output mode of 0 or 2, a
    // split code of zero or more, and the interface code (4 for dp, 2 for hdmi) when --interface
    // was given. Pass-through is always set, to 1 or 0.
    if (request.outputMode == 0 || request.outputMode == 2)
        edid.outputMode = request.outputMode;
    if (request.splitMode >= 0)
        edid.splitMode = request.splitMode;
    if (!interfaceName.isEmpty())
        edid.interfaceCode = interfaceName == "dp" ? 4 : 2;
    edid.passThrough = passOn ? 1 : 0;
    // The shared model takes the values before the writes, whose own arguments carry none of them.
    ControlDataModel::instance()->edidDataModel = edid;

    // -1 until an OutputSetting result arrives, then 1 for success or 0; with several writes, the
    // last result seen before the disconnect stands.
    int written = -1;
    const auto watcher = QObject::connect(ResultModel::instance(), &ResultModel::signal_ResultModel_Changed,
                                          [&written](bool ok, ST_ResultData r) {
                                              if (r.resultType == ResultCode::OutputSetting)
                                                  written = ok ? 1 : 0;
                                          });
    ControllerOutSet *controller = outputController();
    const bool writeMode = parser.isSet(mode);
    const bool writeSplit = parser.isSet(split);
    // Interface and pass-through go out in one write, so either option writes that group.
    const bool writeInterface = parser.isSet(interface) || parser.isSet(passThrough);
    // Timing is always written first; the other groups follow in this order, only when their
    // option was given.
    runOnWorker([=] {
        controller->writeDeviceInfo(ControllerOutSet::CodeTiming, QString());
        if (writeMode)
            controller->writeDeviceInfo(ControllerOutSet::CodeOutputMode, QString());
        if (writeSplit)
            controller->writeDeviceInfo(ControllerOutSet::CodeSplitMode, QString());
        if (writeInterface)
            controller->writeDeviceInfo(ControllerOutSet::CodeInterface, QString());
    });
    // If a result already came in during the writes, this wait ends at once.
    ChassisConnect::waitFor([&written] { return written >= 0; }, WriteReplyMs);
    QObject::disconnect(watcher);
    const QString command = QStringLiteral("output set");
    if (written < 0)
        return CliError{KestrelCli::TimedOut,
                        QStringLiteral("the card on %1 did not answer the timing write").arg(m_portName),
                        QStringLiteral("write")}
            .print(m_err, command);
    if (written == 0)
        return CliError{KestrelCli::CommandFailed, QStringLiteral("the card refused the timing"),
                        QStringLiteral("write")}
            .print(m_err, command);
    // Success is what the card holds afterwards: every group read back and compared.
    const QStringList missing = readBack();
    // Missing read-back replies end in TimedOut while still printing what was read.
    if (!missing.isEmpty())
        return printRecord(
            parser.isSet(json),
            {KestrelCli::TimedOut,
             QStringLiteral("written, but the card on %1 did not answer the read-back of its %2")
                 .arg(m_portName, missing.join(", ")),
             QStringLiteral("read-back")},
            command);
    // Tells mismatches which optional groups were written; the timing is compared in any case.
    const Written groups{writeMode, writeInterface, writeSplit};
    const QStringList differences =
        mismatches(edid, groups, *ControlDataModel::instance()->rOutputSetDataModel.timingRecords.first());
    if (differences.isEmpty())
        return printRecord(parser.isSet(json), CliError(), command);
    // The differences go into the JSON as an array beside the record, and into the CommandFailed
    // message joined with semicolons.
    QJsonArray list;
    for (const QString &d : differences)
        list.append(d);
    return printRecord(parser.isSet(json),
                       {KestrelCli::CommandFailed,
                        QStringLiteral("the card on %1 holds other settings than were written: %2")
                            .arg(m_portName, differences.join("; ")),
                        QStringLiteral("verify")},
                       command, QJsonObject{{"mismatches", list}});
}
