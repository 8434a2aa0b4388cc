#include "cli/upgradecommand.h"

#include "cli/chassisconnect.h"
#include "cli/clierror.h"
#include "cli/clistop.h"
#include "cli/kestrelcli.h"
#include "cli/programconfigcheck.h"
#include "cli/upgradeplanreport.h"
#include "cli/upgradeprogressview.h"
#include "cli/versionreport.h"
#include "common/appfolders.h"
#include "datamodel/cardcatalogue.h"
#include "datamodel/controldatamodel.h"
#include "datamodel/firmwareversion.h"
#include "package/imagedecryptor.h"
#include "package/packageentry.h"
#include "package/packageloader.h"
#include "package/packagematcher.h"
#include "package/unpackfolder.h"
#include "package/upgradeitembuilder.h"
#include "platform/stopsignals.h"
#include "systemcontrol/controllerfireware.h"
#include "systemcontrol/controllerfirewareupgrade.h"
#include "systemcontrol/maincontroller.h"
#include "systemcontrol/resultmodel.h"
#include "systemcontrol/shared/commontype.h"
#include "systemcontrol/upgradeestimate.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

namespace {

const int UpgradeParts[] = {CommonType::MCU, CommonType::FPGA, CommonType::IC1, CommonType::IC2,
                            CommonType::IC3};

enum class Outcome
{
    Running,
    Success,
    Failed,
    Replug,
    NotPrepared,
    RestartFailed,
    WrongVersion,
    NotVerified
};

QString outcomeText(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Success:
        return QStringLiteral("success");
    case Outcome::Replug:
        return QStringLiteral("replug adapter");
    case Outcome::NotPrepared:
        return QStringLiteral("adapter not prepared");
    case Outcome::RestartFailed:
        return QStringLiteral("written, restart failed");
    case Outcome::WrongVersion:
        return QStringLiteral("restarted with wrong version");
    case Outcome::NotVerified:
        return QStringLiteral("written, not verified");
    default:
        return QStringLiteral("failed");
    }
}

// The installed version as the plan compares it: "V0.0.0" is what a part without a
// version reports, so it is as unknown as no answer.
QString installedVersion(const ProgramInfo &card, int part)
{
    const QString text = card.version(part).trimmed();
    return text == QLatin1String("V0.0.0") ? QString() : text;
}

} // namespace

UpgradeCommand::UpgradeCommand(QTextStream &out, QTextStream &err) : m_out(out), m_err(err) {}

UpgradeCommand::~UpgradeCommand() = default;

bool UpgradeCommand::parseParts(const QString &text, QList<int> *parts, QString *error)
{
    parts->clear();
    for (const QString &raw : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = raw.trimmed().toUpper();
        int found = -1;
        for (int part : UpgradeParts) {
            if (CardCatalogue::partName(part) == name)
                found = part;
        }
        if (found < 0) {
            *error =
                QStringLiteral("unknown part \"%1\" (parts: MCU, FPGA, IC1, IC2, IC3)").arg(raw.trimmed());
            return false;
        }
        if (!parts->contains(found))
            parts->append(found);
    }
    if (parts->isEmpty()) {
        *error = QStringLiteral("--parts names no part");
        return false;
    }
    return true;
}

bool UpgradeCommand::readPackage(const QString &path, PackageLoader::Result *result)
{
    *result = PackageLoader::load(path);
    const PackageLoader::Result &loaded = *result;
    m_unpacked = loaded.unpackFolder;
    m_unpackedInPlace = loaded.unpackedInPlace;
    if (!loaded.ignoredArchives.isEmpty())
        m_err << "kestrel-cli upgrade: warning: " << path << " holds more than one package; using "
              << loaded.usedPath << ", ignoring " << loaded.ignoredArchives.join(QStringLiteral(", "))
              << "\n";
    if (loaded.usable())
        return true;
    // Told like every failure of the command, with the step and the program log.
    QString message = loaded.error;
    if (loaded.failure == PackageLoader::Failure::NotUnpacked ||
        loaded.failure == PackageLoader::Failure::Refused)
        message += QStringLiteral("; nothing was sent to the chassis");
    CliError{KestrelCli::PackageError, message, QStringLiteral("package")}.print(m_err,
                                                                                 QStringLiteral("upgrade"));
    return false;
}

int UpgradeCommand::run(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption port = ChassisConnect::portOption();
    const QCommandLineOption partsOption(QStringLiteral("parts"), QStringLiteral("Parts to write."),
                                         QStringLiteral("LIST"));
    const QCommandLineOption json = ChassisConnect::jsonOption();
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), QStringLiteral("Print the plan only."));
    const QCommandLineOption allowOlder(QStringLiteral("allow-older"),
                                        QStringLiteral("Write parts whose package version is older."));
    const QCommandLineOption noVerify(QStringLiteral("no-verify"),
                                      QStringLiteral("Do not read bootloader-written parts back."));
    parser.addOptions({port, partsOption, noVerify, json, dryRun, allowOlder});
    parser.addPositionalArgument(QStringLiteral("package"), QStringLiteral("Package folder or archive."));
    if (!parser.parse(arguments)) {
        m_err << "kestrel-cli upgrade: " << parser.errorText() << "\n";
        return KestrelCli::UsageError;
    }
    if (parser.positionalArguments().size() != 1) {
        m_err << "kestrel-cli upgrade: name one package folder or archive\n";
        return KestrelCli::UsageError;
    }
    QList<int> wanted;
    if (parser.isSet(partsOption)) {
        QString error;
        if (!parseParts(parser.value(partsOption), &wanted, &error)) {
            m_err << "kestrel-cli upgrade: " << error << "\n";
            return KestrelCli::UsageError;
        }
    }

    // The configuration and the package are checked before the chassis is touched.
    const QString configProblem = ProgramConfigCheck::problem(AppFolders::programConfigFile());
    if (!configProblem.isEmpty())
        return CliError{KestrelCli::PackageError,
                        configProblem +
                            QStringLiteral("; the images cannot be decrypted, nothing was sent to "
                                           "the chassis"),
                        QStringLiteral("configuration")}
            .print(m_err, QStringLiteral("upgrade"));
    const QString timeoutWarning = ControlDataModel::instance()->inforOfConfig.timeoutWarning();
    if (!timeoutWarning.isEmpty()) {
        m_err << "kestrel-cli upgrade: warning: " << timeoutWarning << " (in "
              << QDir::toNativeSeparators(AppFolders::programConfigFile()) << ")\n";
        m_err.flush();
    }
    const QString packagePath = parser.positionalArguments().first();
    PackageLoader::Result loaded;
    const bool packageRead = readPackage(packagePath, &loaded);
    const PackageDescription &description = loaded.description;
    // Unpacking blocks the event loop: a signal that came meanwhile is acted on here.
    if (CliStop::requested())
        return stopped(QString(), QStringLiteral("package"), QString(), parser.isSet(json));
    if (!packageRead)
        return KestrelCli::PackageError;
    // Removed with the command; a second signal, which ends it at once, removes it too.
    if (m_unpacked)
        CliStop::setLeftovers(CliStop::treeOf(m_unpacked->path()));
    else if (!m_unpackedInPlace.isEmpty())
        CliStop::setLeftovers(CliStop::treeOf(m_unpackedInPlace));

    // Named before the probe of a silent port may hold a board in its bootloader.
    CliStop::setPort(parser.value(port));
    const ChassisConnect::Result link = ChassisConnect::open(parser.value(port), m_err, true, true);
    CliStop::setPort(link.portName);
    if (CliStop::requested())
        return stopped(link.portName, QStringLiteral("connect"), QString(), parser.isSet(json));
    const bool inBootloader = link.status == KestrelCli::NeedsFirmware;
    if (link.status != KestrelCli::Ok && !inBootloader)
        return link.status;

    FirewareModel &cards = ControlDataModel::instance()->firewareModel;
    ProgramInfo card;
    if (inBootloader) {
        // No handshake and no identity answer: the card is the one the bootloader named.
        for (const ProgramInfo &record : cards.programs() + cards.capturePrograms()) {
            if (record.mcuInBootloader() && record.portName() == link.portName)
                card = record;
        }
        m_err << "kestrel-cli upgrade: " << CardCatalogue::displayName(card.cardType(), 0) << " on "
              << link.portName << " is in its bootloader and needs its firmware: only its MCU can be "
              << "written, through the bootloader\n";
        m_err.flush();
    } else {
        // The chassis' identity answer makes the card record (the model holds a default
        // record without a port until then); it is handled with the handshake.
        if (!ChassisConnect::waitForIdentity(link.portName, ChassisConnect::IdentityWaitMs))
            return CliError{KestrelCli::NoAnswer,
                            QStringLiteral("the chassis on %1 did not identify its card").arg(link.portName),
                            QStringLiteral("identity")}
                .print(m_err, QStringLiteral("upgrade"));
        card = cards.programs().first();
    }
    QList<int> offered = PackageMatcher::offeredParts(card, description.files);
    if (inBootloader) {
        // The rest of the card answers only once its MCU runs a firmware again.
        if (!offered.contains(CommonType::MCU))
            return CliError{
                KestrelCli::PackageError,
                QStringLiteral("the package has no MCU image for %1, whose MCU is %2")
                    .arg(CardCatalogue::displayName(card.cardType(), 0), VersionReport::needsFirmwareText()),
                QStringLiteral("package")}
                .print(m_err, QStringLiteral("upgrade"));
        for (int part : wanted) {
            if (part != CommonType::MCU)
                return CliError{
                    KestrelCli::NeedsFirmware,
                    QStringLiteral("%1 cannot be written while the MCU is %2; write the MCU first")
                        .arg(CardCatalogue::partName(part), VersionReport::needsFirmwareText()),
                    QStringLiteral("plan")}
                    .print(m_err, QStringLiteral("upgrade"));
        }
        offered = {CommonType::MCU};
    }
    QList<int> parts = offered;
    if (!wanted.isEmpty()) {
        parts.clear();
        for (int part : UpgradeParts) {
            if (!wanted.contains(part))
                continue;
            if (!offered.contains(part)) {
                m_err << "kestrel-cli upgrade: the package has no image for " << CardCatalogue::partName(part)
                      << "\n";
                return KestrelCli::PackageError;
            }
            parts.append(part);
        }
    }
    if (parts.isEmpty()) {
        m_err << "kestrel-cli upgrade: the package offers nothing for the card on " << link.portName << "\n";
        return KestrelCli::PackageError;
    }

    const QList<PackageEntry> &entries = loaded.entries;
    UpgradePlan plan;
    plan.packageVersion = description.packageVersion;
    plan.verify = !parser.isSet(noVerify);
    for (int part : parts) {
        plan.selectedParts.append(SelectedPart{false, card.cardType(), card.slot(), part});
        plan.files += UpgradeItemBuilder::itemsForPart(entries, card.cardType(), part, link.portName);
    }

    // The plan: what each part runs now, what it gets, and how long that takes.
    const bool versionsRead = readInstalledVersions(link.portName);
    if (!versionsRead)
        m_err << "kestrel-cli upgrade: warning: no complete version answer from " << link.portName
              << " within " << VersionWaitMs << " ms; the installed versions it did not report are unknown\n";
    const ProgramInfo versions = cards.programs().isEmpty() ? card : cards.programs().first();
    QList<UpgradePlanReport::Row> planRows;
    for (const UpgradeFileItem &item : plan.files) {
        UpgradePlanReport::Row row;
        row.partType = item.partType;
        row.installed = installedVersion(versions, item.partType);
        row.package = item.packageVersion;
        row.older = FirmwareVersion::isOlder(row.package, row.installed);
        bool decrypted = false;
        bool changed = false;
        const QByteArray image =
            ImageDecryptor::decryptCheckedImage(item.filePath, item.sha256, &decrypted, &changed);
        if (decrypted && !changed) {
            row.bytes = UpgradeEstimate::writtenBytes(item.cardType, item.partType, image.size());
            row.estimateMs = UpgradeEstimate::partMs(item.cardType, item.partType, image.size());
        }
        planRows.append(row);
    }
    m_err << UpgradePlanReport::text(link.portName, planRows, UpgradeEstimate::restartMs());
    m_err.flush();
    QJsonObject planReport{
        {QStringLiteral("port"), link.portName},
        {QStringLiteral("packageVersion"), description.packageVersion},
        {QStringLiteral("signed"), description.isSigned},
        {QStringLiteral("signer"), description.isSigned ? QJsonValue(description.signer) : QJsonValue()},
        {QStringLiteral("plan"), UpgradePlanReport::json(planRows)}};
    const QStringList older = UpgradePlanReport::olderParts(planRows);
    if (parser.isSet(dryRun)) {
        if (!older.isEmpty())
            m_err << "kestrel-cli upgrade: older in the package: " << UpgradePlanReport::olderText(planRows)
                  << "; the upgrade would need --allow-older\n";
        m_err << "kestrel-cli upgrade: dry run: nothing was written\n";
        m_err.flush();
        if (parser.isSet(json)) {
            planReport.insert(QStringLiteral("result"), QStringLiteral("dry run"));
            m_out << QJsonDocument(planReport).toJson();
        } else {
            m_out << "upgrade dry run\n";
        }
        m_out.flush();
        return KestrelCli::Ok;
    }
    if (!older.isEmpty() && !parser.isSet(allowOlder)) {
        const CliError refused{
            KestrelCli::PackageError,
            QStringLiteral("the package holds an older version for %1; nothing was written "
                           "(use --allow-older to write %2 anyway)")
                .arg(UpgradePlanReport::olderText(planRows),
                     older.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")),
            QStringLiteral("plan")};
        if (parser.isSet(json)) {
            planReport.insert(QStringLiteral("result"), QStringLiteral("refused"));
            m_out << QJsonDocument(refused.addTo(planReport)).toJson();
            m_out.flush();
        }
        return refused.print(m_err, QStringLiteral("upgrade"));
    }
    if (!older.isEmpty())
        m_err << "kestrel-cli upgrade: writing older versions, as --allow-older asks: "
              << UpgradePlanReport::olderText(planRows) << "\n";

    ControlDataModel::instance()->upgradePlan = plan;

    UpgradeProgressView progress(m_err, isatty(STDERR_FILENO) == 1);
    Outcome outcome = Outcome::Running;
    ResultModel *hub = ResultModel::instance();
    // The worker emits from its own thread: the context object makes the handlers run
    // here, queued, instead of racing with this thread.
    QObject receiver;
    QString detail;
    QObject::connect(
        hub, &ResultModel::signal_Processing_Changed, &receiver,
        [&progress](ST_UpgradeProcessData data) { progress.update(data.partType, int(data.percent)); });
    QObject::connect(hub, &ResultModel::signal_ResultModel_Changed, &receiver,
                     [&outcome, &detail](bool ok, ST_ResultData r) {
                         if (r.resultType == ResultCode::UpgradeFinished)
                             outcome = ok ? Outcome::Success : Outcome::Failed;
                         else if (r.resultType == ResultCode::AdapterOrProbe && ok)
                             outcome = Outcome::Replug;
                         else if (r.resultType == ResultCode::AdapterNotPrepared)
                             outcome = Outcome::NotPrepared;
                         else if (r.resultType == ResultCode::UpgradeRestartFailed)
                             outcome = Outcome::RestartFailed;
                         else if (r.resultType == ResultCode::UpgradeWrongVersion)
                             outcome = Outcome::WrongVersion;
                         else if (r.resultType == ResultCode::UpgradeNotVerified)
                             outcome = Outcome::NotVerified;
                         else
                             return;
                         detail = r.message;
                     });

    m_err << "upgrading " << parts.size() << " part(s) on " << link.portName << " from "
          << QFileInfo(packagePath).fileName() << " (package version " << description.packageVersion << ", "
          << (description.isSigned ? QStringLiteral("signed by ") + description.signer
                                   : QStringLiteral("unsigned"))
          << ")\n";
    m_err.flush();
    if (CliStop::requested()) {
        QObject::disconnect(hub, nullptr, &receiver, nullptr);
        return stopped(link.portName, QStringLiteral("identity"), QString(), parser.isSet(json));
    }
    MainController::instance()->commandController({ControllerFirewareUpgrade::Kind, 0, QString()});
    // Every step of the run has its own time limit, so the run always ends; a stop asked
    // for meanwhile is the run's to act on, at its next safe point.
    ChassisConnect::waitFor([&] { return outcome != Outcome::Running; }, -1, false);
    QObject::disconnect(hub, nullptr, &receiver, nullptr);
    progress.finish();

    const auto *upgrader = qobject_cast<ControllerFirewareUpgrade *>(
        MainController::instance()->controller(ControllerFirewareUpgrade::Kind));
    if (CliStop::requested() || (upgrader && upgrader->stoppedOnRequest())) {
        const ControllerFirewareUpgrade::Failure failure =
            upgrader ? upgrader->lastFailure() : ControllerFirewareUpgrade::Failure();
        QString what = failure.message;
        if (outcome == Outcome::Success)
            what = QStringLiteral("the upgrade had completed");
        else if (!upgrader || !upgrader->stoppedOnRequest())
            what = QStringLiteral("the upgrade failed before it could stop: %1").arg(failure.message);
        return stopped(link.portName, failure.step.isEmpty() ? QStringLiteral("upgrade") : failure.step, what,
                       parser.isSet(json));
    }

    CliError error;
    if (outcome == Outcome::Failed) {
        const ControllerFirewareUpgrade::Failure failure =
            upgrader ? upgrader->lastFailure() : ControllerFirewareUpgrade::Failure();
        error = {KestrelCli::UpgradeFailed,
                 failure.message.isEmpty() ? QStringLiteral("the upgrade failed") : failure.message,
                 failure.step.isEmpty() ? QStringLiteral("upgrade") : failure.step};
    } else if (outcome == Outcome::Replug) {
        error = {KestrelCli::ReplugAdapter,
                 QStringLiteral("the adapter was prepared; unplug it, plug it in again and rerun"),
                 QStringLiteral("adapter")};
    } else if (outcome == Outcome::NotPrepared) {
        error = {KestrelCli::UpgradeFailed,
                 QStringLiteral("adapter not prepared: %1; nothing was written to it (rerun with "
                                "--prepare-adapter to prepare it)")
                     .arg(detail),
                 QStringLiteral("adapter")};
    } else if (outcome == Outcome::WrongVersion) {
        const ControllerFirewareUpgrade::Failure failure =
            upgrader ? upgrader->lastFailure() : ControllerFirewareUpgrade::Failure();
        error = {KestrelCli::WrongVersion,
                 QStringLiteral("%1: %2 (the images were written and the board restarted)")
                     .arg(CardCatalogue::partName(failure.partType),
                          failure.message.isEmpty() ? detail : failure.message),
                 failure.step.isEmpty() ? QStringLiteral("version check") : failure.step};
    } else if (outcome == Outcome::RestartFailed) {
        error = {
            KestrelCli::RestartFailed,
            QStringLiteral("every image was written, but the equipment did not restart (%1); power-cycle it")
                .arg(detail),
            QStringLiteral("restart")};
    } else if (outcome == Outcome::NotVerified) {
        error = {KestrelCli::NotVerified,
                 QStringLiteral("every image was written and the equipment restarted, but the bootloader "
                                "refused to read %1 back (read protection): written, not verified")
                     .arg(detail),
                 QStringLiteral("verify")};
    }
    if (parser.isSet(json)) {
        QJsonArray list;
        const QList<ControllerFirewareUpgrade::Verified> verified =
            upgrader ? upgrader->lastVerification() : QList<ControllerFirewareUpgrade::Verified>();
        for (int i = 0; i < plan.files.size(); ++i) {
            const UpgradeFileItem &item = plan.files.at(i);
            // Null: not read back (an image of the device link, --no-verify, or not reached).
            QJsonValue read;
            const auto state = verified.value(i, ControllerFirewareUpgrade::Verified::NotApplicable);
            if (state != ControllerFirewareUpgrade::Verified::NotApplicable)
                read = state == ControllerFirewareUpgrade::Verified::Yes;
            list.append(QJsonObject{{QStringLiteral("part"), CardCatalogue::partName(item.partType)},
                                    {QStringLiteral("file"), QFileInfo(item.filePath).fileName()},
                                    {QStringLiteral("moduleCode"), item.moduleCode},
                                    {QStringLiteral("verified"), read}});
        }
        // The trusted key's name (or fingerprint) under "signer", null when unsigned; the plan
        // shown before the run under "plan".
        QJsonObject report = planReport;
        report.insert(QStringLiteral("images"), list);
        report.insert(QStringLiteral("result"), outcomeText(outcome));
        m_out << QJsonDocument(error.isError() ? error.addTo(report) : report).toJson();
    } else {
        m_out << "upgrade " << outcomeText(outcome) << "\n";
    }
    m_out.flush();
    return error.isError() ? error.print(m_err, QStringLiteral("upgrade")) : int(KestrelCli::Ok);
}

bool UpgradeCommand::readInstalledVersions(const QString &portName)
{
    int answers = 0;
    QObject receiver;
    QObject::connect(ResultModel::instance(),
                     qOverload<int, int>(&ResultModel::signal_autoSyncModelData_Changed), &receiver,
                     [&answers](int changeType, int) {
                         if (changeType == 5)
                             ++answers;
                     });
    MainController::instance()->queryController(
        {ControllerFireware::Kind, ControllerFireware::CodeVersionQuery, portName});
    return ChassisConnect::waitFor([&] { return answers >= 2; }, VersionWaitMs);
}

int UpgradeCommand::stopped(const QString &portName, const QString &step, const QString &failure, bool json)
{
    const int signalNumber = qMax(CliStop::signalNumber(), 0);
    // What this run unpacked goes with it (the temporary folder goes with the command).
    if (!m_unpackedInPlace.isEmpty() && !QDir(m_unpackedInPlace).removeRecursively())
        m_err << "kestrel-cli upgrade: could not remove " << QDir::toNativeSeparators(m_unpackedInPlace)
              << "\n";
    m_unpackedInPlace.clear();
    QString message =
        QStringLiteral("stopped by %1").arg(QString::fromLatin1(StopSignals::name(signalNumber)));
    const QString noted = QStringLiteral("stopped on request ");
    if (failure.startsWith(noted))
        message += QLatin1Char(' ') + failure.mid(noted.size());
    else if (failure.isEmpty())
        message += QStringLiteral(" before the upgrade started: nothing was written to the board");
    else
        message += QStringLiteral(": ") + failure;
    if (!portName.isEmpty())
        message += QStringLiteral("; ") + CliStop::boardStateText(portName);
    const CliError error{signalNumber != 0 ? StopSignals::exitStatus(signalNumber)
                                           : int(KestrelCli::UpgradeFailed),
                         message, step};
    if (json) {
        m_out << QJsonDocument(
                     error.addTo(QJsonObject{{QStringLiteral("port"), portName},
                                             {QStringLiteral("result"), QStringLiteral("stopped")}}))
                     .toJson();
        m_out.flush();
    }
    return error.print(m_err, QStringLiteral("upgrade"));
}
