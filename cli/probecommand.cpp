#include "cli/probecommand.h"

#include "cli/chassisconnect.h"
#include "cli/kestrelcli.h"
#include "cli/versionreport.h"
#include "datamodel/cardcatalogue.h"
#include "systemcomm/boardidentity.h"
#include "systemcomm/linkregistry.h"
#include "systemcontrol/maincontroller.h"
#include "systemcontrol/resultmodel.h"
#include "systemcontrol/shared/replykind.h"

#include <QCommandLineParser>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Bootloader chunks are relayed through the event loop after the probe has returned.
constexpr int RelayWaitMs = 300;
} // namespace

ProbeCommand::ProbeCommand(QTextStream &out, QTextStream &err) : m_out(out), m_err(err) {}

QString ProbeCommand::boardOf(const QByteArray &identification)
{
    switch (BoardIdentity::of(identification)) {
    case BoardIdentity::Board::CaptureCard:
        return QStringLiteral("capture card");
    case BoardIdentity::Board::Backplane:
        return QStringLiteral("backplane");
    case BoardIdentity::Board::None:
        break;
    }
    return QString();
}

int ProbeCommand::run(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption port = ChassisConnect::portOption();
    const QCommandLineOption json = ChassisConnect::jsonOption();
    parser.addOptions({port, json});
    if (!ChassisConnect::parseOptionsOnly(parser, arguments, QStringLiteral("probe"), m_err))
        return KestrelCli::UsageError;

    QByteArray answer;
    QByteArray identification;
    const auto recorder = QObject::connect(ResultModel::instance(), &ResultModel::signal_ReceiveData_changed,
                                           [&](CommonType::ST_CmdType type, QByteArray bytes) {
                                               if (type.kind == kindOf(ReplyKind::BootloaderReply))
                                                   answer += bytes;
                                               else if (type.kind == kindOf(ReplyKind::BoardIdentity))
                                                   identification += bytes;
                                           });
    // The handshake decides: a silent port is probed while the controllers are set up.
    // The probe's own findings are the report: no second greeting after a restart.
    const ChassisConnect::Result link = ChassisConnect::open(parser.value(port), m_err, false, true);
    ChassisConnect::waitFor([] { return false; }, RelayWaitMs);
    QObject::disconnect(recorder);
    if (link.status == KestrelCli::NoPort)
        return link.status;

    const bool linked = link.status == KestrelCli::Ok;
    const bool needsFirmware = link.status == KestrelCli::NeedsFirmware;
    QString board = boardOf(identification);
    QString verdict;
    if (needsFirmware)
        verdict = QStringLiteral("bootloader of the %1, which stays there when restarted: MCU %2")
                      .arg(CardCatalogue::displayName(link.cardType, 0), VersionReport::needsFirmwareText());
    else if (linked)
        verdict = QStringLiteral("the chassis answered the handshake; nothing to probe");
    else if (!board.isEmpty())
        verdict = QStringLiteral("bootloader of the %1").arg(board);
    else if (!answer.isEmpty() || !identification.isEmpty())
        verdict = QStringLiteral("a bootloader answered without identifying its board");
    else
        verdict = QStringLiteral("no bootloader answered");

    if (parser.isSet(json)) {
        m_out << QJsonDocument(
                     QJsonObject{
                         {QStringLiteral("port"), link.portName},
                         {QStringLiteral("linked"), linked},
                         {QStringLiteral("needsFirmware"), needsFirmware},
                         {QStringLiteral("board"), board},
                         {QStringLiteral("bootloaderAnswer"), QString::fromLatin1(answer.toHex())},
                         {QStringLiteral("identification"), QString::fromLatin1(identification.toHex())},
                         {QStringLiteral("verdict"), verdict}})
                     .toJson();
    } else {
        m_out << link.portName << ": " << verdict << "\n";
    }
    m_out.flush();
    if (linked)
        return KestrelCli::Ok;
    if (needsFirmware)
        return KestrelCli::NeedsFirmware;
    return answer.isEmpty() && identification.isEmpty() ? KestrelCli::NoAnswer : KestrelCli::Ok;
}
