#include "cli/selfcheckcommand.h"

#include "cli/chassisconnect.h"
#include "cli/kestrelcli.h"
#include "datamodel/controldatamodel.h"
#include "datamodel/selfcheckjudge.h"
#include "languagetable.h"
#include "systemcontrol/controllercheck.h"
#include "systemcontrol/maincontroller.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
constexpr int IdentityWaitMs = 1000;
} // namespace

SelfCheckCommand::SelfCheckCommand(QTextStream &out, QTextStream &err) : m_out(out), m_err(err) {}

int SelfCheckCommand::run(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption port = ChassisConnect::portOption();
    const QCommandLineOption json = ChassisConnect::jsonOption();
    parser.addOptions({port, json});
    if (!ChassisConnect::parseOptionsOnly(parser, arguments, QStringLiteral("selfcheck"), m_err))
        return KestrelCli::UsageError;
    const ChassisConnect::Result link = ChassisConnect::open(parser.value(port), m_err);
    if (link.status != KestrelCli::Ok)
        return link.status;
    ControlDataModel *data = ControlDataModel::instance();
    ChassisConnect::waitFor([&] { return !data->firewareModel.programs().isEmpty(); }, IdentityWaitMs);

    auto *check =
        qobject_cast<ControllerCheck *>(MainController::instance()->controller(ControllerCheck::Kind));
    SelfCheckModel::clear(data->selfCheckModel.programResults);
    MainController::instance()->commandController(
        {ControllerCheck::Kind, ControllerCheck::CodeStart, link.portName});
    if (!check || !check->running()) {
        m_err << "kestrel-cli selfcheck: the chassis on " << link.portName << " reported no card to check\n";
        return KestrelCli::NoAnswer;
    }
    // The run ends with its last answer, or runs out.
    ChassisConnect::waitFor([&] { return !check->running(); }, ControllerCheck::RunLimitMs + 1000);
    // A field that no answer held (cut short, or never answered) is not reported.
    const QStringList unreported =
        data->selfCheckModel.programResults.isEmpty()
            ? ControllerCheck::unreportedFields(ComponentInfo())
            : ControllerCheck::unreportedFields(*data->selfCheckModel.programResults.first());
    const bool complete = data->selfCheckModel.programResults.size() == 1 && unreported.isEmpty();

    QList<SelfCheckJudge::Row> rows;
    if (!data->selfCheckModel.programResults.isEmpty())
        rows = SelfCheckJudge::rows(*data->selfCheckModel.programResults.first(),
                                    languageTable().text("zhTemp"));
    const bool normal = SelfCheckJudge::allNormal(rows);
    if (parser.isSet(json)) {
        QJsonArray list;
        for (const SelfCheckJudge::Row &row : rows) {
            list.append(QJsonObject{{QStringLiteral("field"), row.field},
                                    {QStringLiteral("value"), row.value},
                                    {QStringLiteral("unit"), row.unit},
                                    {QStringLiteral("verdict"), !row.judged  ? QStringLiteral("not judged")
                                                                : row.normal ? QStringLiteral("normal")
                                                                             : QStringLiteral("abnormal")}});
        }
        m_out << QJsonDocument(
                     QJsonObject{{QStringLiteral("port"), link.portName},
                                 {QStringLiteral("complete"), complete},
                                 {QStringLiteral("unreported"), QJsonArray::fromStringList(unreported)},
                                 {QStringLiteral("normal"), normal && complete},
                                 {QStringLiteral("rows"), list}})
                     .toJson();
    } else {
        for (const SelfCheckJudge::Row &row : rows) {
            m_out << row.field.leftJustified(16) << " "
                  << (row.value + (row.unit.isEmpty() ? "" : " " + row.unit)) << "\t"
                  << (!row.judged  ? "not judged"
                      : row.normal ? "normal"
                                   : "ABNORMAL")
                  << "\n";
        }
    }
    m_out.flush();
    if (!complete) {
        m_err << "kestrel-cli selfcheck: the check on " << link.portName << " did not report "
              << unreported.join(QStringLiteral(", ")) << " (an answer was cut short, or none came within "
              << ControllerCheck::RunLimitMs / 1000 << " s)\n";
        return KestrelCli::TimedOut;
    }
    return normal ? KestrelCli::Ok : KestrelCli::Abnormal;
}
