#include "systemcontrol/controllercheck.h"

#include "datamodel/controldatamodel.h"
#include "systemcomm/embcommands.h"
#include "systemcomm/embframe.h"
#include "systemcomm/lefield.h"
#include "systemcomm/serialportcontroller.h"
#include "systemcontrol/controllercallqueue.h"
#include "systemcontrol/maincontroller.h"
#include "systemcontrol/resultmodel.h"

#include <QThread>

namespace {

constexpr int OutputUnit = 13;
constexpr int CaptureCard = 12;

// Sub-queries, in the order of a run.
constexpr quint8 SubSupplyVoltage = 12;
constexpr quint8 SubTemperature = 11;
constexpr quint8 SubMcuTime = 1;
constexpr quint8 SubSpiFlash = 5;
constexpr quint8 SubIcStates = 3;
constexpr quint8 SubFpga = 10;
constexpr quint8 RunOrder[] = {SubSupplyVoltage, SubTemperature, SubMcuTime,
                               SubSpiFlash,      SubIcStates,    SubFpga};

// Answer data: byte 1 repeats the sub-code, the values start at byte 3.
constexpr int SubCodeOffset = 1;
constexpr int ValueOffset = 3;
constexpr int IcCount = 7;

quint32 at(const QByteArray &data, int offset, int width = 1)
{
    int next = 0;
    return readLeField(data, offset, width, next);
}

QString number(const QByteArray &data, int offset, int width = 1)
{
    return QString::number(at(data, offset, width));
}

// The answer holds the bytes first .. first + count - 1. A field it does not hold stays
// unreported: a short answer must not read as zeros, which may pass for normal values.
bool holds(const QByteArray &data, int first, int count = 1)
{
    return data.size() >= first + count;
}

constexpr int McuTimeLength = 7;  // u16 year, month, day, hour, minute, second
constexpr int FpgaTimeLength = 9; // the same, then u16 milliseconds

} // namespace

ControllerCheck::ControllerCheck(const LinkMap &links, QObject *parent) : IControlBase(links, parent)
{
    m_replyPending = false;
}

ControllerCheck::~ControllerCheck() = default;

bool ControllerCheck::running() const
{
    return m_currentCard && m_runClock.isValid() && m_runClock.elapsed() < RunLimitMs;
}

void ControllerCheck::endRun()
{
    m_currentCard.reset();
}

SelfCheckOutcome ControllerCheck::outcome() const
{
    return SelfCheckOutcome(m_answered, ControlDataModel::instance()->selfCheckModel.programResults);
}

QList<int> ControllerCheck::subQueries()
{
    QList<int> codes;
    for (quint8 subCode : RunOrder)
        codes << subCode;
    return codes;
}

QString ControllerCheck::subQueryName(int subCode)
{
    switch (subCode) {
    case SubSupplyVoltage:
        return QStringLiteral("supply voltage");
    case SubTemperature:
        return QStringLiteral("board temperature");
    case SubMcuTime:
        return QStringLiteral("MCU build time");
    case SubSpiFlash:
        return QStringLiteral("SPI flash state");
    case SubIcStates:
        return QStringLiteral("IC states");
    case SubFpga:
        return QStringLiteral("FPGA temperature, DDR state and FPGA build time");
    default:
        return QStringLiteral("sub-query %1").arg(subCode);
    }
}

void ControllerCheck::readDeviceData(int, QString) {}

void ControllerCheck::writeDeviceData(int, QString) {}

void ControllerCheck::readDeviceInfo(int, const QString &) {}

void ControllerCheck::writeDeviceInfo(int code, const QString &text)
{
    if (code == CodeStart)
        start(text);
}

void ControllerCheck::start(const QString &portName)
{
    const QList<ProgramInfo> cards = ControlDataModel::instance()->firewareModel.programs();
    m_currentCard.reset();
    m_checkQueue.clear();
    m_answered.clear();
    m_runCardType = 0;
    m_runPort.clear();
    for (const ProgramInfo &card : cards) {
        if (card.isPresent() && card.cardType() != CaptureCard)
            m_checkQueue.append(card);
    }
    if (m_checkQueue.isEmpty() || m_checkQueue.first().portName().isEmpty())
        return;

    const ProgramInfo &first = m_checkQueue.first();
    m_currentCard = std::make_unique<ProgramInfo>();
    m_currentCard->setCardType(first.cardType());
    m_currentCard->setPresent(first.present());
    m_currentCard->setSlot(first.slot());
    m_currentCard->setPartGroup(first.partGroup());
    m_currentCard->setOnCaptureList(first.onCaptureList());
    m_currentCard->setPortName(portName);
    m_runCardType = first.cardType();
    m_runPort = portName;
    m_runClock.start();

    // The run's state is set here, in the GUI thread, before any answer can come back;
    // the paced requests go out on the main controller's call queue, so the 50 ms pauses
    // are not slept by the GUI thread. The queue keeps them in order with the calls
    // posted before. Without a link for the port nothing is sent.
    const std::shared_ptr<SerialportController> link = selectLink(portName);
    if (!link)
        return;
    QList<QByteArray> frames;
    for (quint8 subCode : RunOrder) {
        QByteArray payload(3, '\0');
        payload[1] = char(subCode);
        frames.append(buildEmbFrame(false, EmbCommand::Version, payload));
    }
    const auto sendPaced = [link, frames] {
        for (int i = 0; i < frames.size(); ++i) {
            if (i > 0)
                QThread::msleep(RequestGapMs);
            link->sendData(frames.at(i));
        }
    };
    if (!MainController::instance()->callQueue()->post(sendPaced))
        sendPaced(); // the queue has been stopped: the caller's thread paces them
}

void ControllerCheck::decodeAnswer(const QByteArray &data, ComponentInfo *c)
{
    const int v = ValueOffset;
    if (!holds(data, SubCodeOffset))
        return;
    switch (at(data, SubCodeOffset)) {
    case SubSupplyVoltage:
        if (holds(data, v))
            c->supplyVoltage = int(at(data, v));
        break;
    case SubTemperature:
        if (holds(data, v))
            c->temperature = int(at(data, v));
        break;
    case SubMcuTime:
        if (holds(data, v, McuTimeLength))
            c->mcuCodeTime = QStringLiteral("%1/%2/%3 %4:%5:%6")
                                 .arg(number(data, v, 2), number(data, v + 2), number(data, v + 3),
                                      number(data, v + 4), number(data, v + 5), number(data, v + 6));
        break;
    case SubSpiFlash:
        if (holds(data, v))
            c->spiFlashState = int(at(data, v));
        break;
    case SubIcStates:
        if (holds(data, v)) {
            const quint32 bits = at(data, v);
            QStringList states;
            for (int bit = IcCount - 1; bit >= 0; --bit)
                states << ((bits >> bit) & 1 ? QStringLiteral("1") : QStringLiteral("0"));
            c->icStates = states.join(QLatin1Char(','));
        }
        break;
    case SubFpga:
        if (holds(data, v))
            c->fpgaTemperature = int(at(data, v));
        if (holds(data, v + 1))
            c->ddrState = int(at(data, v + 1));
        if (holds(data, v + 2, FpgaTimeLength))
            c->fpgaCodeTime = QStringLiteral("%1/%2/%3 %4:%5:%6:%7")
                                  .arg(number(data, v + 2, 2), number(data, v + 4), number(data, v + 5),
                                       number(data, v + 6), number(data, v + 7), number(data, v + 8))
                                  .arg(number(data, v + 9, 2));
        break;
    default:
        break;
    }
}

QStringList ControllerCheck::unreportedFields(const ComponentInfo &c)
{
    QStringList missing;
    const auto check = [&missing](const char *field, bool reported) {
        if (!reported)
            missing << QLatin1String(field);
    };
    check("supplyVoltage", c.supplyVoltage != -1);
    check("temperature", c.temperature != -1);
    check("spiFlashState", c.spiFlashState != -1);
    check("mcuCodeTime", !c.mcuCodeTime.isEmpty());
    check("icStates", !c.icStates.isEmpty());
    check("ddrState", c.ddrState != -1);
    check("fpgaCodeTime", !c.fpgaCodeTime.isEmpty());
    check("fpgaTemperature", c.fpgaTemperature != -1);
    return missing;
}

void ControllerCheck::onReceiveEMBData(CommonType::ST_CmdType type, UnPackgePara para)
{
    if (type.kind != Kind || type.code != ReplyCode::CheckAnswer || !m_currentCard)
        return;
    if (!running()) {
        // The run ran out of time; its answers no longer count.
        m_currentCard.reset();
        return;
    }
    SelfCheckModel &model = ControlDataModel::instance()->selfCheckModel;
    ComponentInfo working;
    if (!model.programResults.isEmpty())
        working = *model.programResults.first();
    SelfCheckModel::clear(model.programResults);

    const QByteArray data = para.data();
    if (m_currentCard->cardType() == OutputUnit) {
        working.cardAddress = m_currentCard->slot();
        working.cardType = m_currentCard->cardType();
        decodeAnswer(data, &working);
        const int subCode = int(at(data, SubCodeOffset));
        if (!m_answered.contains(subCode))
            m_answered.append(subCode);
        if (subCode == SubFpga)
            m_currentCard.reset(); // the last answer of a run
    }
    model.programResults.prepend(new ComponentInfo(working));
    emit ResultModel::instance()->signal_sendSelfTextInfo_changed(Kind, 0);
}
