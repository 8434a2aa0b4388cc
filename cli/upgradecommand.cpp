#include "cli/upgradecommand.h"

#include "cli/chassisconnect.h"
#include "cli/kestrelcli.h"
#include "cli/upgradeprogressview.h"
#include "datamodel/cardcatalogue.h"
#include "datamodel/controldatamodel.h"
#include "package/packageentry.h"
#include "package/packagelocator.h"
#include "package/packagematcher.h"
#include "package/packagereader.h"
#include "package/upgradeitembuilder.h"
#include "systemcontrol/commontype.h"
#include "systemcontrol/controllerfirewareupgrade.h"
#include "systemcontrol/maincontroller.h"
#include "systemcontrol/resultmodel.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

namespace {

constexpr int IdentityWaitMs = 1000;
const int UpgradeParts[] = {CommonType::MCU, CommonType::FPGA, CommonType::IC1, CommonType::IC2,
                            CommonType::IC3};

enum class Outcome
{
    Running,
    Success,
    Failed,
    Replug
};

QString outcomeText(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Success:
        return QStringLiteral("success");
    case Outcome::Replug:
        return QStringLiteral("replug adapter");
    default:
        return QStringLiteral("failed");
    }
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

bool UpgradeCommand::readPackage(const QString &path, PackageDescription *description)
{
    const QFileInfo info(path);
    QString descriptionPath;
    if (info.isDir()) {
        const PackageLocator::Location location = PackageLocator::locate(info.absoluteFilePath());
        if (location.archiveFound && !location.unpacked) {
            m_err << "kestrel-cli upgrade: the package archive in " << path
                  << " could not be unpacked: " << location.unpackError << "\n";
            return false;
        }
        descriptionPath = location.descriptionPath;
    } else if (info.isFile()) {
        if (!PackageLocator::isPackageArchiveName(info.fileName())) {
            m_err << "kestrel-cli upgrade: " << path
                  << " is not a package archive (a .zip file whose name contains M620)\n";
            return false;
        }
        m_unpacked = std::make_unique<QTemporaryDir>();
        if (!m_unpacked->isValid()) {
            m_err << "kestrel-cli upgrade: no temporary folder: " << m_unpacked->errorString() << "\n";
            return false;
        }
        QString refusal;
        if (!PackageLocator::UnCompressFiles(info.absoluteFilePath(), m_unpacked->path(),
                                             ArchiveExtractor::DefaultMaxTotalBytes, &refusal)) {
            m_err << "kestrel-cli upgrade: the package archive " << path
                  << " could not be unpacked: " << refusal << "\n";
            return false;
        }
        descriptionPath = PackageLocator::archiveDescriptionPath(m_unpacked->path(), info.fileName());
    } else {
        m_err << "kestrel-cli upgrade: no package at " << path << "\n";
        return false;
    }

    if (!QFileInfo(descriptionPath).isFile()) {
        m_err << "kestrel-cli upgrade: no " << PackageReader::descriptionFileName() << " in the package at "
              << path << "\n";
        return false;
    }
    PackageReader::readPackageDescription(descriptionPath, *description);
    if (!description->refusal.isEmpty()) {
        m_err << "kestrel-cli upgrade: the package at " << path << " is unusable: " << description->refusal
              << "\n";
        return false;
    }
    if (description->files.isEmpty()) {
        m_err << "kestrel-cli upgrade: the package description " << descriptionPath << " lists no image\n";
        return false;
    }
    return true;
}

int UpgradeCommand::run(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption port = ChassisConnect::portOption();
    const QCommandLineOption partsOption(QStringLiteral("parts"), QStringLiteral("Parts to write."),
                                         QStringLiteral("LIST"));
    const QCommandLineOption json = ChassisConnect::jsonOption();
    parser.addOptions({port, partsOption, json});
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

    // The package is checked before the chassis is touched.
    const QString packagePath = parser.positionalArguments().first();
    PackageDescription description;
    if (!readPackage(packagePath, &description))
        return KestrelCli::PackageError;

    const ChassisConnect::Result link = ChassisConnect::open(parser.value(port), m_err);
    if (link.status != KestrelCli::Ok)
        return link.status;

    // The chassis' identity answer makes the card record; it is handled with the handshake.
    FirewareModel &cards = ControlDataModel::instance()->firewareModel;
    ChassisConnect::waitFor([&] { return !cards.programs().isEmpty(); }, IdentityWaitMs);
    if (cards.programs().isEmpty()) {
        m_err << "kestrel-cli upgrade: the chassis on " << link.portName << " did not identify its card\n";
        return KestrelCli::NoAnswer;
    }
    const ProgramInfo card = cards.programs().first();
    const QList<int> offered = PackageMatcher::offeredParts(card, description.files);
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

    const QList<PackageEntry> entries =
        PackageEntry::fromDescription(description.files, description.descriptionFolder);
    UpgradePlan plan;
    plan.packageVersion = description.packageVersion;
    for (int part : parts) {
        plan.selectedParts.append(SelectedPart{false, card.cardType(), card.slot(), part});
        plan.files += UpgradeItemBuilder::itemsForPart(entries, card.cardType(), part, link.portName);
    }
    ControlDataModel::instance()->upgradePlan = plan;

    UpgradeProgressView progress(m_err, isatty(STDERR_FILENO) == 1);
    Outcome outcome = Outcome::Running;
    ResultModel *hub = ResultModel::instance();
    const auto progressConnection = QObject::connect(
        hub, &ResultModel::signal_Processing_Changed,
        [&progress](ST_UpgradeProcessData data) { progress.update(data.partType, int(data.percent)); });
    const auto resultConnection =
        QObject::connect(hub, &ResultModel::signal_ResultModel_Changed, [&outcome](bool ok, ST_ResultData r) {
            if (r.resultType == ResultCode::UpgradeFinished)
                outcome = ok ? Outcome::Success : Outcome::Failed;
            else if (r.resultType == ResultCode::AdapterOrProbe && ok)
                outcome = Outcome::Replug;
        });

    m_err << "upgrading " << parts.size() << " part(s) on " << link.portName << " from "
          << QFileInfo(packagePath).fileName() << " (package version " << description.packageVersion << ")\n";
    m_err.flush();
    MainController::instance()->commandController({ControllerFirewareUpgrade::Kind, 0, QString()});
    // Every step of the run has its own time limit, so the run always ends.
    ChassisConnect::waitFor([&] { return outcome != Outcome::Running; }, -1);
    QObject::disconnect(progressConnection);
    QObject::disconnect(resultConnection);
    progress.finish();

    if (parser.isSet(json)) {
        QJsonArray list;
        for (const UpgradeFileItem &item : plan.files) {
            list.append(QJsonObject{{QStringLiteral("part"), CardCatalogue::partName(item.partType)},
                                    {QStringLiteral("file"), QFileInfo(item.filePath).fileName()},
                                    {QStringLiteral("moduleCode"), item.moduleCode}});
        }
        m_out << QJsonDocument(QJsonObject{{QStringLiteral("port"), link.portName},
                                           {QStringLiteral("packageVersion"), description.packageVersion},
                                           {QStringLiteral("images"), list},
                                           {QStringLiteral("result"), outcomeText(outcome)}})
                     .toJson();
    } else {
        m_out << "upgrade " << outcomeText(outcome) << "\n";
    }
    m_out.flush();
    switch (outcome) {
    case Outcome::Success:
        return KestrelCli::Ok;
    case Outcome::Replug:
        m_err << "kestrel-cli upgrade: the adapter was prepared; unplug it, plug it in again and rerun\n";
        return KestrelCli::ReplugAdapter;
    default:
        m_err << "kestrel-cli upgrade: the upgrade failed; see the program log for the step\n";
        return KestrelCli::UpgradeFailed;
    }
}
