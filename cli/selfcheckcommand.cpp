#include "cli/selfcheckcommand.h"

#include "cli/chassisconnect.h"
#include "cli/clierror.h"
#include "cli/kestrelcli.h"
#include "common/languagetable.h"
#include "datamodel/controldatamodel.h"
#include "datamodel/selfcheckjudge.h"
#include "systemcontrol/controllercheck.h"
#include "systemcontrol/maincontroller.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

SelfCheckCommand::SelfCheckCommand(QTextStream &out, QTextStream &err) : m_out(out), m_err(err) {}

int SelfCheckCommand::run(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption port = ChassisConnect::portOption();
    const QCommandLineOption json = ChassisConnect::jsonOption();
    parser.addOptions({port, json});
    if (!ChassisConnect::parseOptionsOnly(parser, arguments, QStringLiteral("selfcheck"), m_err))
        return KestrelCli::UsageError;
    const bool asJson = parser.isSet(json);
    const auto failed = [&](const CliError &error, const QString &portName) {
        if (asJson) {
            m_out << QJsonDocument(error.addTo(QJsonObject{{QStringLiteral("port"), portName}})).toJson();
            m_out.flush();
        }
        return error.print(m_err, QStringLiteral("selfcheck"));
    };
    const ChassisConnect::Result link = ChassisConnect::open(parser.value(port), m_err);
    if (link.status != KestrelCli::Ok)
        return link.status;
    ControlDataModel *data = ControlDataModel::instance();
    // The card to check is the one the chassis' identity answer names.
    if (!ChassisConnect::waitForIdentity(link.portName, ChassisConnect::IdentityWaitMs))
        return failed({KestrelCli::NoAnswer,
                       QStringLiteral("the chassis on %1 did not identify its card").arg(link.portName),
                       QStringLiteral("identity")},
                      link.portName);

    auto *check =
        qobject_cast<ControllerCheck *>(MainController::instance()->controller(ControllerCheck::Kind));
    SelfCheckModel::clear(data->selfCheckModel.programResults);
    MainController::instance()->commandController(
        {ControllerCheck::Kind, ControllerCheck::CodeStart, link.portName});
    if (!check || !check->running())
        return failed({KestrelCli::NoAnswer,
                       QStringLiteral("the chassis on %1 reported no card to check").arg(link.portName),
                       QStringLiteral("start")},
                      link.portName);
    // The run ends with its last answer (or runs out); every sub-query must have answered.
    const int subQueries = int(ControllerCheck::subQueries().size());
    ChassisConnect::waitFor(
        [&] { return !check->running() || check->answeredSubQueries().size() >= subQueries; },
        ControllerCheck::RunLimitMs + 1000);
    // A field that no answer held (cut short, or never answered) is not reported.
    const SelfCheckOutcome outcome = check->outcome();
    const QStringList missing = outcome.missingNames();
    const QStringList unreported = outcome.unreportedFields();
    const bool complete = outcome.complete();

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
        QJsonArray missingList;
        for (const QString &name : missing)
            missingList.append(name);
        QJsonObject report{{QStringLiteral("port"), link.portName},
                           {QStringLiteral("complete"), complete},
                           {QStringLiteral("normal"), normal && complete},
                           {QStringLiteral("missing"), missingList},
                           {QStringLiteral("unreported"), QJsonArray::fromStringList(unreported)},
                           {QStringLiteral("rows"), list}};
        m_out << QJsonDocument(complete ? report : incompleteError(link.portName, missing, unreported).addTo(report))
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
    if (!complete)
        return incompleteError(link.portName, missing, unreported).print(m_err, QStringLiteral("selfcheck"));
    return normal ? KestrelCli::Ok : KestrelCli::Abnormal;
}

CliError SelfCheckCommand::incompleteError(const QString &portName, const QStringList &missing,
                                           const QStringList &unreported)
{
    QStringList parts;
    if (!missing.isEmpty())
        parts << QStringLiteral("did not answer %1 of the %2 sub-queries: %3")
                     .arg(missing.size())
                     .arg(ControllerCheck::subQueries().size())
                     .arg(missing.join(QStringLiteral("; ")));
    if (!unreported.isEmpty())
        parts << QStringLiteral("did not report %1 (an answer was cut short, or none came within %2 s)")
                     .arg(unreported.join(QStringLiteral(", ")))
                     .arg(ControllerCheck::RunLimitMs / 1000);
    return {KestrelCli::TimedOut,
            QStringLiteral("the check on %1 %2").arg(portName, parts.join(QStringLiteral("; it "))),
            QStringLiteral("answers")};
}
