/*
 * Drives the settings of an output card. Reads send a fixed run of request frames with pauses.
 * Replies are decoded into ROutputSetDataModel, and ResultModel signals are emitted. Writes take
 * one setting, or the timing, from EdidDataModel. The shared state is the name of the port that
 * answered last and the link chosen from it, both held under m_portMutex. Writes choose the link
 * again from that name, while reads reuse the link chosen last. The timing reply must arrive
 * before the other read replies, because they fill the record it leaves.
 */
#include "systemcontrol/controlleroutset.h"

#include "datamodel/controldatamodel.h"
#include "systemcomm/embcommands.h"
#include "systemcomm/embframe.h"
#include "systemcomm/lefield.h"
#include "systemcomm/serialportcontroller.h"
#include "systemcontrol/outputsetlayout.h"
#include "systemcontrol/resultmodel.h"

#include <QDebug>
#include <QThread>

namespace L = OutputSetLayout;

namespace {

// reqErrCode below this counts as success.
constexpr int FirstErrorCode = 2;
// Written into the record's interfaceIndex: the DP interface code maps to 2, and any other code
// maps to 1.
constexpr int InterfaceIndexHdmi = 1;
constexpr int InterfaceIndexDp = 2;

// Reads width bytes at a fixed offset; the position after the field is thrown away.
quint32 field(const QByteArray &data, int offset, int width)
{
    int next = 0;
    return readLeField(data, offset, width, next);
}

// Writes value, cast to quint32, into width bytes at offset.
void put(QByteArray &data, int offset, int width, qint32 value)
{
    int next = 0;
    writeLeField(data, offset, width, quint32(value), next);
}

} // namespace

ControllerOutSet::ControllerOutSet(const LinkMap &links, QObject *parent) : IControlBase(links, parent) {}

// Taken under the mutex because reply handlers set the name on the GUI thread, while entry points
// may run on another thread.
QString ControllerOutSet::lastPortName() const
{
    std::lock_guard<std::mutex> lock(m_portMutex);
    return m_lastPortName;
}

// Starts from a zeroed block of L::TimingBlockSize bytes and places each timing field at its
// layout offset. Any bytes that no field covers stay zero.
QByteArray ControllerOutSet::timingBlock(const EdidDataModel &e)
{
    QByteArray block(L::TimingBlockSize, '\0');
    put(block, L::HTotal, 2, e.hTotal);
    put(block, L::HActive, 2, e.hActive);
    put(block, L::HSync, 2, e.hSync);
    put(block, L::HFrontPorch, 2, e.hFrontPorch);
    put(block, L::VTotal, 2, e.vTotal);
    put(block, L::VActive, 2, e.vActive);
    put(block, L::VSync, 2, e.vSync);
    put(block, L::VFrontPorch, 2, e.vFrontPorch);
    put(block, L::FrameRate100, 2, e.frameRate100);
    put(block, L::HPolarity, 1, e.hPolarity);
    put(block, L::VPolarity, 1, e.vPolarity);
    put(block, L::TimingTail, 1, e.timingTail);
    put(block, L::PixelClock, 2, e.pixelClock);
    return block;
}

void ControllerOutSet::readDeviceData(int, QString) {}

void ControllerOutSet::writeDeviceData(int, QString) {}

// Only CodeRead starts a read; any other code does nothing.
void ControllerOutSet::readDeviceInfo(int code, const QString &)
{
    if (code == CodeRead)
        readSequence();
}

void ControllerOutSet::writeDeviceInfo(int code, const QString &)
{
    // A copy taken at call time, so later edits to the model do not change the frames of this
    // write.
    const EdidDataModel edid = ControlDataModel::instance()->edidDataModel;
    switch (code) {
    case CodeFactoryReset:
        // Sent without choosing the link again, so it goes to the link chosen last, or to the last
        // port's link when none has been chosen yet.
        send(false, true, EmbCommand::FactoryReset,
             QByteArray(reinterpret_cast<const char *>(L::FactoryReset), int(sizeof L::FactoryReset)));
        break;
    case CodeOutputMode:
        send(true, true, EmbCommand::OutputSetting103,
             QByteArray(1, char(L::OutputModeWriteLead)) + char(edid.outputMode & 0xFF));
        break;
    case CodeInterface: {
        QByteArray payload;
        // The payload has three bytes: a selector for DP or any other interface, the low byte of
        // passThrough, and the low byte of the interface code.
        payload.append(char(edid.interfaceCode == L::InterfaceCodeDp ? L::InterfaceSelectorDp
                                                                     : L::InterfaceSelectorOther));
        payload.append(char(edid.passThrough & 0xFF));
        payload.append(char(edid.interfaceCode & 0xFF));
        send(true, true, EmbCommand::OutputSetting104, payload);
        break;
    }
    case CodeSplitMode:
        send(true, true, EmbCommand::OutputSetting105,
             QByteArray(1, char(L::SplitModeWriteLead)) + char(edid.splitMode & 0xFF));
        break;
    // Every code not listed above, CodeTiming included, writes the timing and the custom-timing
    // flag.
    default:
        writeTiming(edid);
        break;
    }
}

// The lock covers only the choice of link; the frame is sent after the lock is released.
void ControllerOutSet::send(bool reselect, bool isWrite, quint32 command, const QByteArray &payload)
{
    std::shared_ptr<SerialportController> link;
    {
        std::lock_guard<std::mutex> lock(m_portMutex);
        // Reads go to the link chosen last; before any write has chosen one, the first read
        // of a sequence would otherwise be dropped and the whole read come to nothing.
        if (reselect || !m_selected)
            m_selected = m_links.value(m_lastPortName);
        link = m_selected;
    }
    // No link chosen yet, or it is closed: the request is dropped without a word.
    if (link)
        link->sendData(buildEmbFrame(isWrite, command, payload));
}

void ControllerOutSet::sendTransferSetUp(quint32 length)
{
    QByteArray payload(10, '\0');
    // A length of zero is sent as L::ZeroLengthSentAs. Bytes 8–9 of the payload stay zero.
    put(payload, 0, 4, qint32(length == 0 ? L::ZeroLengthSentAs : length));
    put(payload, 4, 4, qint32(L::TransferArea));
    send(true, true, EmbCommand::TransferStart, payload);
}

// Sends six requests in reply order: timing, transfer set-up, transfer state, interface, output
// mode and split mode. Each is followed by a 200 ms pause, 1.2 s in all. The transfer set-up
// chooses the link again from the last port, and the reads after it use that link.
void ControllerOutSet::readSequence()
{
    const QByteArray selector(1, char(L::ReadSelector));
    send(false, false, EmbCommand::OutputTiming, selector);
    QThread::msleep(ReadGapMs);
    sendTransferSetUp(L::SetUpLengthForRead);
    QThread::msleep(ReadGapMs);
    // Bytes 0–3 stay zero; bytes 4–7 hold the read length.
    QByteArray transferRead(8, '\0');
    put(transferRead, 4, 4, qint32(L::ReadLength));
    send(false, false, EmbCommand::TransferState, transferRead);
    QThread::msleep(ReadGapMs);
    send(false, false, EmbCommand::OutputSetting104, selector);
    QThread::msleep(ReadGapMs);
    send(false, false, EmbCommand::OutputSetting103, selector);
    QThread::msleep(ReadGapMs);
    send(false, false, EmbCommand::OutputSetting105, selector);
    QThread::msleep(ReadGapMs);
}

// Sends the timing block, pauses 500 ms, then announces a transfer of OffsetWidth + 1 bytes. After
// 200 ms it sends exactly that many: OffsetWidth zero bytes, then the flag byte last.
void ControllerOutSet::writeTiming(const EdidDataModel &edid)
{
    send(true, true, EmbCommand::OutputTiming, timingBlock(edid));
    QThread::msleep(TimingWriteGapMs);
    // The card keeps only whether the timing is a custom one.
    const char customByte = edid.customTiming != 0 ? 1 : 0;
    sendTransferSetUp(quint32(L::OffsetWidth + 1));
    QThread::msleep(ReadGapMs);
    send(true, true, EmbCommand::TransferBlock, QByteArray(L::OffsetWidth, '\0') + customByte);
}

// Only handshakes and replies of this card's kind update the port name; other replies are ignored.
void ControllerOutSet::onReceiveData(CommonType::ST_CmdType type, QByteArray)
{
    // The decoders produce no raw replies of this kind; only the port is noted.
    if (type.kind != kindOf(ReplyKind::Handshake) && type.kind != Kind)
        return;
    std::lock_guard<std::mutex> lock(m_portMutex);
    m_lastPortName = type.text;
}

// A reply of this card's kind is decoded before its port is noted. A handshake only notes the
// port.
void ControllerOutSet::onReceiveEMBData(CommonType::ST_CmdType type, UnPackgePara para)
{
    if (type.kind != kindOf(ReplyKind::Handshake) && type.kind != Kind)
        return;
    if (type.kind == Kind)
        handleReply(type, para);
    std::lock_guard<std::mutex> lock(m_portMutex);
    m_lastPortName = type.text;
}

// The first switch handles the timing read and the four write replies, then returns. The second
// switch fills the read results into the first timing record. That record must already exist, or
// the read result is dropped.
void ControllerOutSet::handleReply(const CommonType::ST_CmdType &type, const UnPackgePara &para)
{
    ROutputSetDataModel &model = ControlDataModel::instance()->rOutputSetDataModel;
    ResultModel *hub = ResultModel::instance();
    const QByteArray data = para.data();

    switch (type.code) {
    case ReplyTimingRead: {
        OutputTimingRecord *r = model.firstRecord();
        int next = 0;
        // Each field is read at next, which then moves past it. The widths are 1, nine fields of
        // 2, three of 1, a reserved byte, and 2, which comes to 25 bytes.
        r->timingHead = qint32(readLeField(data, next, 1, next));
        r->hTotal = qint32(readLeField(data, next, 2, next));
        r->hActive = qint32(readLeField(data, next, 2, next));
        r->hSync = qint32(readLeField(data, next, 2, next));
        r->hFrontPorch = qint32(readLeField(data, next, 2, next));
        r->vTotal = qint32(readLeField(data, next, 2, next));
        r->vActive = qint32(readLeField(data, next, 2, next));
        r->vSync = qint32(readLeField(data, next, 2, next));
        r->vFrontPorch = qint32(readLeField(data, next, 2, next));
        r->frameRate100 = qint32(readLeField(data, next, 2, next));
        r->hPolarity = qint32(readLeField(data, next, 1, next));
        r->vPolarity = qint32(readLeField(data, next, 1, next));
        r->timingTail = qint32(readLeField(data, next, 1, next));
        readLeField(data, next, 1, next); // reserved
        r->pixelClock = qint32(readLeField(data, next, 2, next));
        // The back porches are derived from the timing. hTotal 2200, hSync 44, hFrontPorch 88 and
        // hActive 1920 give 148; vTotal 1125, vSync 5, vFrontPorch 4 and vActive 1080 give 36.
        r->hBackPorch = r->hTotal - r->hSync - r->hFrontPorch - r->hActive;
        r->vBackPorch = r->vTotal - r->vSync - r->vFrontPorch - r->vActive;
        emit hub->signal_sendOutputSetInfo_changed(Kind, 0);
        emit hub->sigOutputInfoChanged(Kind, 0);
        return;
    }
    case ReplyCode::TimingWrite: {
        ST_ResultData result;
        result.resultType = ResultCode::OutputSetting;
        // Error codes 0 and 1 count as success.
        const bool ok = para.reqErrCode < FirstErrorCode;
        if (ok)
            result.resetSucceeded = false;
        emit hub->signal_ResultModel_Changed(ok, result);
        return;
    }
    case ReplyCode::OutputModeWrite:
    case ReplyCode::InterfaceWrite:
    case ReplyCode::SplitModeWrite: {
        // Write replies: the read that follows shows the card's values; a refusal is told.
        if (para.reqErrCode < FirstErrorCode)
            return;
        qWarning().noquote() << QStringLiteral("the card refused output settings write %1 (error %2)")
                                    .arg(type.code)
                                    .arg(para.reqErrCode);
        ST_ResultData result;
        result.resultType = ResultCode::OutputSetting;
        result.resetSucceeded = false;
        result.outputCode = type.code;
        emit hub->signal_ResultModel_Changed(false, result);
        return;
    }
    case ReplyCode::FactoryReset: {
        ST_ResultData result;
        result.resultType = ResultCode::OutputSetting;
        const bool ok = para.reqErrCode < FirstErrorCode;
        result.resetSucceeded = ok;
        // A successful reset also asks for the card's settings to be read again, before the result
        // is emitted.
        if (ok)
            emit hub->signal_readOutputCardInfo();
        emit hub->signal_ResultModel_Changed(ok, result);
        return;
    }
    default:
        break;
    }

    // The other reads fill the record the timing reply created.
    if (model.timingRecords.isEmpty())
        return;
    OutputTimingRecord *r = model.timingRecords.first();
    switch (type.code) {
    case ReplyTransferRead:
        // Any non-zero byte is stored as 1.
        r->customTiming = field(data, L::ReplyCustomTiming, 1) != 0 ? 1 : 0;
        break;
    case ReplyInterfaceRead:
        r->passThrough = qint32(field(data, L::ReplyValue, 1));
        r->interfaceIndex = field(data, L::ReplyInterface, 1) == quint32(L::InterfaceCodeDp)
                                ? InterfaceIndexDp
                                : InterfaceIndexHdmi;
        break;
    case ReplyOutputModeRead:
        r->outputMode = qint32(field(data, L::ReplyValue, 1));
        break;
    case ReplySplitModeRead:
        r->splitMode = qint32(field(data, L::ReplyValue, 1));
        break;
    default:
        // Unknown reply codes emit no change signal.
        return;
    }
    emit hub->signal_sendOutputSetInfo_changed(Kind, 0);
}
