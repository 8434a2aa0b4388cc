#include "systemcontrol/controllerfirewareupgrade.h"

#include "appfolders.h"
#include "applog/applogmacros.h"
#include "datamodel/cardcatalogue.h"
#include "datamodel/controldatamodel.h"
#include "datamodel/firmwareversion.h"
#include "datamodel/firewaremodel.h"
#include "package/imagedecryptor.h"
#include "platform/adapterfactory.h"
#include "systemcomm/boardidentity.h"
#include "systemcomm/decoderflags.h"
#include "systemcomm/embcommands.h"
#include "systemcomm/embframe.h"
#include "systemcomm/lefield.h"
#include "systemcomm/linkregistry.h"
#include "systemcomm/serialportcontroller.h"
#include "systemcontrol/bootloaderimage.h"
#include "systemcontrol/controllerfireware.h"
#include "systemcontrol/resultmodel.h"

#include <QDebug>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <chrono>

namespace {

// Reply tags of this controller's kind.
constexpr int CodeBlockAck = 6;
// Raw bytes from a link in bootloader mode.
constexpr int BootloaderReplyKind = 8;
// Version answers (tagged for the version controller; every controller sees them).
constexpr int VersionAnswerCode = 5;

constexpr int ModuleCodeLength = 8;
constexpr int LastBlockProgress = 98;
constexpr int Ic3LastBlockProgress = 50;
constexpr int AdapterCloseDelayMs = 1000;

constexpr int CardBackplane = 6;
constexpr int CardCapture = 12;
constexpr int CardOutputUnit = 13;
// Card types the bootloader path accepts; the first three use the plain Erase command.
constexpr int FirstBootloaderCard = 10;
constexpr int LastPlainEraseCard = 12;

// Bootloader-mode replies.
constexpr char BootloaderAck = 0x79;
constexpr char BootloaderNack = 0x1F;
constexpr int BoardIdentityKind = 13;
// The reply limit when the configured one is not positive (the configuration's default).
constexpr int DefaultReplyLimitMs = 2000;
constexpr int ProbeAnswerLimitMs = 10000;
constexpr int ProbeAnswerPollMs = 20;
constexpr int ProbeSendSettleMs = 10;
// An FT232R hands bytes over at least every 16 ms (its latency timer) while they come.
constexpr int ProbeQuietMs = 100;
constexpr int ProbeAnswerEndLimitMs = 1000;
// A bootloader answers the synchronisation byte within milliseconds of its start.
constexpr int ProbeRecheckLimitMs = 1000;
// Open mode of a link.
constexpr int NormalMode = 0;
constexpr int BootloaderMode = 1;

// Start command values per part: where the device stores the image.
struct StartTarget
{
    int partType;
    const char *logText;
    quint32 target;
    quint16 index;
};
constexpr StartTarget StartTargets[] = {
    {CommonType::FPGA, "update FPGA", 1, 0},
    {CommonType::IC1, "update IC1", 4, 0},
    {CommonType::IC2, "update IC2", 4, 1},
    {CommonType::IC3, "update IC3", 256, 1},
};

QByteArray startCommandPayload(quint32 length, quint32 target, quint16 index)
{
    QByteArray payload(10, '\0');
    int next = 0;
    writeLeField(payload, next, 4, length, next);
    writeLeField(payload, next, 4, target, next);
    writeLeField(payload, next, 2, index, next);
    return payload;
}

std::atomic<bool> g_preparationAllowed{false};
// Process-wide, lock-free and constant-initialised, so that a signal handler may touch them.
std::atomic<bool> g_stopRaised{false};
std::atomic<int> g_boardState{int(ControllerFirewareUpgrade::BoardState::Firmware)};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the stop request and board state are read from a signal handler");

void setBoardState(ControllerFirewareUpgrade::BoardState state)
{
    g_boardState = int(state);
}

// A wait notices a stop, a failed line or the controller going within this time.
constexpr int WaitSliceMs = 50;

} // namespace

ControllerFirewareUpgrade::BoardState ControllerFirewareUpgrade::boardState()
{
    return BoardState(g_boardState.load());
}

void ControllerFirewareUpgrade::raiseStop()
{
    g_stopRaised.store(true);
}

bool ControllerFirewareUpgrade::stopRaised()
{
    return g_stopRaised.load();
}

void ControllerFirewareUpgrade::setAdapterPreparationAllowed(bool allowed)
{
    g_preparationAllowed = allowed;
}

bool ControllerFirewareUpgrade::adapterPreparationAllowed()
{
    return g_preparationAllowed;
}

ControllerFirewareUpgrade::ControllerFirewareUpgrade(const LinkMap &links, QObject *parent)
    : IControlBase(links, parent)
{
    m_is_updating_running = false;
    m_is_waiting_reply = false;
    m_progress = 0;
    // The emitter reads resFlag right after the emit, so the handler runs in its thread.
    connect(ResultModel::instance(), &ResultModel::signal_controlISP, this,
            &ControllerFirewareUpgrade::slot_controlISP, Qt::DirectConnection);
}

ControllerFirewareUpgrade::~ControllerFirewareUpgrade()
{
    m_stopRequested = true;
    setUpdating(false);
    setWaitingReply(false);
    if (m_worker.joinable())
        m_worker.join();
}

QList<ControllerFirewareUpgrade::Block> ControllerFirewareUpgrade::planBlocks(int length, int partType)
{
    QList<Block> blocks;
    if (length <= 0)
        return blocks;
    int remaining = length;
    int offset = 0;
    for (quint32 number = 0;; ++number) {
        Block block;
        block.number = number;
        block.offset = offset;
        if (remaining > BlockDataSize) {
            block.length = BlockDataSize;
            remaining -= BlockDataSize;
            const double sent = double(length - remaining);
            block.progress = qMin(int(sent * 100.0 / double(length)), LastBlockProgress);
        } else {
            block.length = remaining;
            block.last = true;
            block.progress = partType == CommonType::IC3 ? Ic3LastBlockProgress : LastBlockProgress;
        }
        offset += block.length;
        blocks.append(block);
        if (block.last)
            return blocks;
    }
}

void ControllerFirewareUpgrade::readDeviceData(int code, QString text)
{
    readDeviceInfo(code, text);
}

void ControllerFirewareUpgrade::writeDeviceData(int code, QString text)
{
    writeDeviceInfo(code, text);
}

void ControllerFirewareUpgrade::readDeviceInfo(int, const QString &text)
{
    probeSilentPort(text);
}

void ControllerFirewareUpgrade::writeDeviceInfo(int code, const QString &text)
{
    if (code == CodePrepareAdapter) {
        prepareAdapter(text);
        return;
    }
    if (m_is_updating_running || m_workerActive) {
        qDebug() << "ControllerFirewareUpgrade::writeDeviceInfo upgrading...";
        return;
    }
    // The previous run's thread has ended; collect it before starting the next.
    if (m_worker.joinable())
        m_worker.join();
    m_workerActive = true;
    m_worker = std::thread([this] { nextSendPackage(); });
}

void ControllerFirewareUpgrade::onReceiveData(CommonType::ST_CmdType type, QByteArray contents)
{
    slot_ResultModelChanged(type, contents);
}

void ControllerFirewareUpgrade::onReceiveEMBData(CommonType::ST_CmdType type, UnPackgePara para)
{
    slot_EMBResultModelChanged(type, para);
}

void ControllerFirewareUpgrade::slot_ResultModelChanged(CommonType::ST_CmdType type, QByteArray contents)
{
    bool readingBack = false;
    {
        std::lock_guard<std::mutex> lock(m_readMutex);
        readingBack = m_readWanted > 0;
    }
    // Flash contents come a dozen reads per chunk: not logged one by one.
    if (!readingBack)
        qDebug() << "ControllerFirewareUpgrade::slot_ResultModelChanged " << type.kind;
    if (type.kind == BootloaderReplyKind) {
        onBootloaderReply(contents);
    } else if (type.kind == BoardIdentityKind) {
        identifyBoard(type.text, contents);
    }
}

void ControllerFirewareUpgrade::onBootloaderReply(const QByteArray &contents)
{
    if (!m_is_updating_running || !m_is_waiting_reply)
        return;
    {
        std::unique_lock<std::mutex> lock(m_readMutex);
        if (m_readWanted > 0) {
            // Read Memory: the ACK, then the data, possibly over several reads. Anything
            // but an ACK first is a refusal.
            m_readBytes.append(contents);
            const bool refused = quint8(m_readBytes.at(0)) != quint8(BootloaderAck);
            if (!refused && m_readBytes.size() < m_readWanted)
                return; // more to come
            lock.unlock();
            m_replyRefused = refused;
            setWaitingReply(false);
            return;
        }
    }
    // The first status byte decides; a chunk without one still ends the wait but
    // counts as refused, so that noise cannot pass for a go-ahead.
    const int ack = contents.indexOf(BootloaderAck);
    const int nack = contents.indexOf(BootloaderNack);
    m_replyRefused = ack < 0 || (nack >= 0 && nack < ack);
    setWaitingReply(false);
}

void ControllerFirewareUpgrade::identifyBoard(const QString &portName, const QByteArray &bytes)
{
    const BoardIdentity::Board board = BoardIdentity::of(bytes);
    FirewareModel &model = ControlDataModel::instance()->firewareModel;
    ResultModel *hub = ResultModel::instance();
    if (board == BoardIdentity::Board::CaptureCard) {
        QList<ProgramInfo> cards = model.capturePrograms();
        for (ProgramInfo &card : cards) {
            if (card.cardType() != CardCapture)
                continue;
            card.setPortName(portName);
            emit hub->signal_UpdateVideoCapturePort(portName);
        }
        model.setCapturePrograms(cards);
    } else if (board == BoardIdentity::Board::Backplane) {
        QList<ProgramInfo> cards = model.programs();
        for (ProgramInfo &card : cards) {
            if (card.cardType() != CardBackplane)
                continue;
            card.setPortName(portName);
            emit hub->signal_UpdateBackboardPort(portName);
        }
        model.setPrograms(cards);
    }
}

QString ControllerFirewareUpgrade::currentPort() const
{
    std::lock_guard<std::mutex> lock(m_portMutex);
    return m_portName;
}

void ControllerFirewareUpgrade::setCurrentPort(const QString &portName)
{
    std::lock_guard<std::mutex> lock(m_portMutex);
    m_portName = portName;
}

void ControllerFirewareUpgrade::slot_EMBResultModelChanged(CommonType::ST_CmdType type, UnPackgePara para)
{
    if (type.kind == ControllerFireware::Kind && type.code == VersionAnswerCode) {
        // Only the restart check listens, and only to what came after its requests.
        if (!m_collectingVersions)
            return;
        const ControllerFireware::VersionAnswer answer = ControllerFireware::decodeVersionAnswer(para.data());
        if (answer.selector != 1 && answer.selector != 2)
            return;
        {
            std::lock_guard<std::mutex> lock(m_wakeMutex);
            m_versionAnswers.insert(answer.selector, answer.version);
        }
        m_wakeUp.notify_all();
        return;
    }
    if (type.kind != Kind)
        return;
    if (para.reqErrCode != 0) {
        // Left waiting: the block runs out of time and the item fails.
        KLOG_WARN("para.reqErrCode == {}", int(para.reqErrCode));
        if (type.code == CodeBlockAck)
            m_blockRefusal = int(para.reqErrCode);
        return;
    }
    if (type.code == CodeBlockAck && m_is_updating_running)
        setWaitingReply(false);
}

void ControllerFirewareUpgrade::setWaitingReply(bool waiting)
{
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_is_waiting_reply = waiting;
    }
    m_wakeUp.notify_all();
}

void ControllerFirewareUpgrade::setUpdating(bool running)
{
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_is_updating_running = running;
    }
    m_wakeUp.notify_all();
}

bool ControllerFirewareUpgrade::waitReceive(int timeoutMs)
{
    if (timeoutMs < 1)
        timeoutMs = ControlDataModel::instance()->inforOfConfig.timeout();
    // Every step has a limit, so a run always ends: a negative configured limit would
    // wait for ever on a board that went quiet.
    if (timeoutMs < 1) {
        KLOG_WARN("waitReceive: the configured time limit {} ms is not positive; {} ms instead", timeoutMs,
                  DefaultReplyLimitMs);
        timeoutMs = DefaultReplyLimitMs;
    }
    // One millisecond past the limit: the wait ends when more whole milliseconds than the
    // limit have passed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs) +
                          std::chrono::milliseconds(1);
    // A line that fails meanwhile ends the wait at once: nothing can answer any more.
    const bool watchLine = m_itemLink && m_itemLink->isOpen();

    std::unique_lock<std::mutex> lock(m_wakeMutex);
    const auto settled = [this] { return !m_is_waiting_reply || !m_is_updating_running; };
    while (!settled()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        m_wakeUp.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(WaitSliceMs)), settled);
        if (!settled() && watchLine && !m_itemLink->isOpen()) {
            lock.unlock();
            m_lineLost = true;
            KLOG_WARN("waitReceive: the line of {} failed or was closed", currentPort().toStdString());
            return false;
        }
    }
    lock.unlock();

    if (!m_is_waiting_reply) {
        if (m_is_updating_running)
            return true;
        KLOG_WARN("waitReceive: 2. m_is_updating_running is false!");
        return false;
    }
    if (!m_is_updating_running) {
        KLOG_WARN("waitReceive: 1. m_is_updating_running is false!");
        return false;
    }
    KLOG_WARN("waitReceive: time out");
    return false;
}

bool ControllerFirewareUpgrade::sleepFor(int ms)
{
    std::unique_lock<std::mutex> lock(m_wakeMutex);
    return !m_wakeUp.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopRequested.load(); });
}

bool ControllerFirewareUpgrade::sleepUnlessStopped(int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock<std::mutex> lock(m_wakeMutex);
    while (!m_stopRequested && !stopRaised()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return true;
        m_wakeUp.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(WaitSliceMs)),
                            [this] { return m_stopRequested.load(); });
    }
    return false;
}

bool ControllerFirewareUpgrade::lineLost() const
{
    return m_lineLost || (m_itemLink && !m_itemLink->isOpen());
}

QString ControllerFirewareUpgrade::lineLostMessage(const QString &during) const
{
    return QStringLiteral("%1 went away during %2: its line failed or was closed (cable pulled, adapter "
                          "unplugged, or the port closed by another program)")
        .arg(currentPort(), during);
}

bool ControllerFirewareUpgrade::failStopped(const QString &step, const QString &where)
{
    m_stoppedOnRequest = true;
    return fail(step, QStringLiteral("stopped on request %1").arg(where));
}

bool ControllerFirewareUpgrade::sendAndWait(const QByteArray &frame, int timeoutMs)
{
    setWaitingReply(true);
    if (!m_itemLink || !m_itemLink->sendData(frame)) {
        // Nothing left, so nothing can be acknowledged; no need to sit out the wait. The run
        // opened the link, so a closed one went away under it.
        qWarning().noquote() << QStringLiteral("upgrade: the link of %1 is not open").arg(currentPort());
        setWaitingReply(false);
        m_lineLost = true;
        return false;
    }
    return waitReceive(timeoutMs);
}

void ControllerFirewareUpgrade::nextSendPackage()
{
    const QList<UpgradeFileItem> files = ControlDataModel::instance()->upgradePlan.files;
    m_verify = ControlDataModel::instance()->upgradePlan.verify;
    m_notVerifiedParts.clear();
    {
        std::lock_guard<std::mutex> lock(m_verifyMutex);
        m_verified = QList<Verified>();
        for (int i = 0; i < files.size(); ++i)
            m_verified.append(Verified::NotApplicable);
    }
    if (files.isEmpty()) {
        qDebug() << "upgrade list is empty!";
        m_workerActive = false;
        return;
    }
    setUpdating(true);
    setWaitingReply(false);
    m_stoppedOnRequest = false;
    m_wrongVersion = false;
    setBoardState(BoardState::Firmware);
    {
        std::lock_guard<std::mutex> lock(m_failureMutex);
        m_failure = Failure();
    }

    m_itemIndex = -1;
    for (const UpgradeFileItem &item : files) {
        ++m_itemIndex;
        if (!m_is_updating_running)
            break;
        if (stopRaised() && !m_stoppedOnRequest) {
            // Between items: nothing is half done.
            m_cardType = item.cardType;
            m_partType = item.partType;
            failStopped(partStep(QStringLiteral("start")), QStringLiteral("before this part was sent"));
        }
        if (m_stoppedOnRequest) {
            qWarning() << "---------------nextSendPackage()----fail----" << 0;
            setUpdating(false);
            sendUpgradeMessage(false);
            qInfo() << "sendUpgradeMessage(false)";
            m_workerActive = false;
            return;
        }
        setWaitingReply(false);
        int errorCode = 0;
        if (!runItem(item, &errorCode)) {
            if (errorCode == AdapterResult::kAdapterPrepared)
                fail(partStep(QStringLiteral("adapter")),
                     QStringLiteral("the adapter was prepared for boot-mode switching; replug it"));
            fail(partStep(QStringLiteral("write")), QStringLiteral("the part was not written"));
            qWarning() << "---------------nextSendPackage()----fail----" << errorCode;
            setUpdating(false);
            if (errorCode == AdapterResult::kAdapterPrepared) {
                sendRebootMessage();
                qInfo() << "sendRebootMessage";
            } else if (errorCode == AdapterResult::kAdapterNotPrepared) {
                sendNotPreparedMessage(item.portName, m_failedAdapter);
            } else if (m_wrongVersion) {
                sendWrongVersionMessage();
            } else {
                sendUpgradeMessage(false);
                qInfo() << "sendUpgradeMessage(false)";
            }
            m_workerActive = false;
            return;
        }
    }

    m_progress = 0;
    if (stopRaised() && !m_stopRequested) {
        // Every part is written and the boards run their firmware: the restart of the whole
        // equipment is all that is left out.
        m_stoppedOnRequest = true;
        fail(QStringLiteral("restart"),
             QStringLiteral("stopped on request after every part was written, before the equipment was "
                            "restarted"),
             false);
        setUpdating(false);
        sendUpgradeMessage(false);
        m_workerActive = false;
        return;
    }
    if (m_stopRequested) {
        // The program is closing: no restart and nobody left to tell.
        setUpdating(false);
        m_workerActive = false;
        return;
    }
    QString restartFailure;
    if (!restartEquipment(&restartFailure)) {
        // The images are written, but the board was not seen restarting: the port is not
        // linked, and the operator must power-cycle the equipment.
        qWarning().noquote()
            << QStringLiteral("upgrade: images written, restart failed: %1").arg(restartFailure);
        sendRestartFailedMessage(restartFailure);
        setUpdating(false);
        m_workerActive = false;
        return;
    }
    // The board answered through this port, so a port that was silent is now linked. Done
    // before the result goes out, so whoever acts on the result finds the registry updated.
    LinkRegistry::markAllLinked(currentPort());
    bool recovered = false;
    {
        // Its microcontroller was written whole: it starts its firmware again.
        std::lock_guard<std::mutex> lock(m_noFirmwareMutex);
        recovered = !m_noFirmware.portName.isEmpty() && m_noFirmware.portName == currentPort();
        if (recovered)
            m_noFirmware = BoardWithoutFirmware();
    }
    if (recovered) {
        // Posted before the result, so the records are plain again when it is handled.
        const QString port = currentPort();
        QMetaObject::invokeMethod(
            this,
            [port] {
                FirewareModel &model = ControlDataModel::instance()->firewareModel;
                QList<ProgramInfo> cards = model.programs();
                QList<ProgramInfo> capture = model.capturePrograms();
                for (QList<ProgramInfo> *list : {&cards, &capture}) {
                    for (ProgramInfo &card : *list) {
                        if (card.portName() == port)
                            card.setMcuInBootloader(false);
                    }
                }
                model.setPrograms(cards);
                model.setCapturePrograms(capture);
                emit ResultModel::instance()->signal_autoSyncModelData_Changed(1, 0);
            },
            Qt::QueuedConnection);
    }
    {
        // The restart's own trouble is logged; the parts were written.
        std::lock_guard<std::mutex> lock(m_failureMutex);
        m_failure = Failure();
    }
    // The run succeeds only when the restarted board runs what was written.
    if (!checkRestartedVersions(files)) {
        setUpdating(false);
        if (m_wrongVersion)
            sendWrongVersionMessage();
        else
            sendUpgradeMessage(false);
        m_workerActive = false;
        return;
    }
    if (m_notVerifiedParts.isEmpty())
        sendUpgradeMessage(true);
    else
        sendNotVerifiedMessage(m_notVerifiedParts);
    setUpdating(false);
    m_workerActive = false;
}

bool ControllerFirewareUpgrade::viaBootloader(int cardType, int partType)
{
    return cardType == CardBackplane || (cardType == CardOutputUnit && partType == CommonType::MCU);
}

bool ControllerFirewareUpgrade::runItem(const UpgradeFileItem &item, int *errorCode)
{
    m_cardType = item.cardType;
    m_partType = item.partType;
    if (item.portName.isEmpty())
        return fail(partStep(QStringLiteral("plan")), QStringLiteral("the image has no port to go to"));
    setCurrentPort(item.portName);
    m_fromCaptureTree = item.fromCaptureTree;
    m_itemLink = m_links.value(item.portName);
    m_lineLost = false;

    const BoardWithoutFirmware stuck = boardWithoutFirmware();
    // A microcontroller without a firmware is reached through its bootloader only.
    const bool stuckMcu = item.partType == CommonType::MCU && item.portName == stuck.portName &&
                          item.cardType == stuck.cardType;
    if (stuckMcu || viaBootloader(item.cardType, item.partType))
        return upgradeByBootloader(item, errorCode);
    return upgradeNormal(item);
}

bool ControllerFirewareUpgrade::upgradeNormal(const UpgradeFileItem &item)
{
    if (item.moduleCode.size() != ModuleCodeLength)
        return fail(partStep(QStringLiteral("plan")),
                    QStringLiteral("module code \"%1\" is not %2 characters")
                        .arg(item.moduleCode)
                        .arg(ModuleCodeLength));
    bool decrypted = false;
    bool changed = false;
    // The plain image stays in memory only.
    const QByteArray image =
        ImageDecryptor::decryptCheckedImage(item.filePath, item.sha256, &decrypted, &changed);
    if (changed)
        return failChangedImage(item);
    if (!decrypted)
        return fail(partStep(QStringLiteral("decrypt")),
                    QStringLiteral("%1 could not be decrypted (wrong image key, or a damaged file)")
                        .arg(item.filePath));
    if (image.isEmpty()) {
        qDebug() << "file size == 0!" << item.filePath;
        return fail(
            partStep(QStringLiteral("decrypt")),
            QStringLiteral("%1 decrypted to an empty image: there is nothing to write").arg(item.filePath));
    }
    return upgradeEMBNormal(image, item);
}

bool ControllerFirewareUpgrade::upgradeEMBNormal(const QByteArray &data, const UpgradeFileItem &item)
{
    for (const StartTarget &row : StartTargets) {
        if (row.partType != item.partType)
            continue;
        KLOG_INFO("{}", row.logText);
        if (m_itemLink)
            m_itemLink->sendData(
                buildEmbFrame(true, EmbCommand::TransferStart,
                              startCommandPayload(quint32(data.size()), row.target, row.index)));
        break;
    }
    if (!sleepUnlessStopped(StartCommandSettleMs)) {
        if (m_stopRequested)
            return false;
        return failStopped(partStep(QStringLiteral("block 0")), QStringLiteral("before block 0 was sent"));
    }
    return writeFileSpaceContent(item, data);
}

bool ControllerFirewareUpgrade::writeFileSpaceContent(const UpgradeFileItem &item, const QByteArray &data)
{
    const QList<Block> blocks = planBlocks(int(data.size()), item.partType);
    for (const Block &block : blocks) {
        // A safe point: the board has acknowledged every block so far and waits for the next.
        if (stopRaised())
            return failStopped(partStep(QStringLiteral("block %1").arg(block.number)),
                               QStringLiteral("before block %1 of %2; the part was not written")
                                   .arg(block.number)
                                   .arg(blocks.size()));
        reportProgress(block.progress, item);
        if (block.last && item.partType == CommonType::IC3)
            KLOG_INFO("IC3 progress is {}", block.progress);
        else
            KLOG_INFO("progress is {}", block.progress);

        QByteArray payload(4, '\0');
        int next = 0;
        writeLeField(payload, 0, 4, block.number, next);
        payload.append(data.constData() + block.offset, block.length);
        m_blockRefusal = 0;
        if (!sendAndWait(buildEmbFrame(true, EmbCommand::TransferBlock, payload), BlockAckTimeoutMs)) {
            KLOG_WARN("waitReceive(5000) return false!");
            if (lineLost())
                return fail(partStep(QStringLiteral("block %1").arg(block.number)),
                            lineLostMessage(QStringLiteral("block %1").arg(block.number)));
            // A board that answered with a refusal is named as such, not as silent.
            const int refusal = m_blockRefusal;
            return fail(partStep(QStringLiteral("block %1").arg(block.number)),
                        refusal != 0 ? QStringLiteral("the board refused block %1 (error code %2)")
                                           .arg(block.number)
                                           .arg(refusal)
                                     : QStringLiteral("the board did not acknowledge block %1 within %2 ms")
                                           .arg(block.number)
                                           .arg(BlockAckTimeoutMs));
        }
    }
    reportProgress(100, item);
    KLOG_INFO("progress is {}", 100);
    return true;
}

Stm32BootloaderClient::Reply ControllerFirewareUpgrade::waitBootloaderReply(int floorMs)
{
    // The configured limit may lengthen a step, never shorten it below what a board needs.
    const int configured = ControlDataModel::instance()->inforOfConfig.timeout();
    if (!waitReceive(qMax(configured, floorMs)))
        return Stm32BootloaderClient::Reply::NoReply;
    if (m_replyRefused) {
        qWarning() << "the bootloader answered NACK";
        return Stm32BootloaderClient::Reply::Nack;
    }
    return Stm32BootloaderClient::Reply::Ack;
}

bool ControllerFirewareUpgrade::upgradeByBootloader(const UpgradeFileItem &item, int *errorCode)
{
    if (item.cardType != CardBackplane &&
        (item.cardType < FirstBootloaderCard || item.cardType > CardOutputUnit))
        return false;
    if (item.filePath.isEmpty()) {
        qDebug() << "ISP Filepath is empty";
        return fail(partStep(QStringLiteral("plan")), QStringLiteral("the image has no file"));
    }
    bool decrypted = false;
    bool changed = false;
    // The plain image stays in memory only.
    const QByteArray image =
        ImageDecryptor::decryptCheckedImage(item.filePath, item.sha256, &decrypted, &changed);
    if (changed)
        return failChangedImage(item);
    if (!decrypted) {
        qDebug() << "dectyptFile Failed!" << item.filePath;
        return fail(partStep(QStringLiteral("decrypt")),
                    QStringLiteral("%1 could not be decrypted (wrong image key, or a damaged file)")
                        .arg(item.filePath));
    }
    if (!checkBootloaderImage(item, image))
        return false;
    // Nothing has touched the board yet: a stop asked for meanwhile ends the item here.
    if (stopRaised())
        return failStopped(partStep(QStringLiteral("adapter")),
                           QStringLiteral("before the board was switched"));

    if (!controlAdapter(true, errorCode)) {
        qDebug() << "open ISP failed!";
        return fail(partStep(QStringLiteral("adapter")),
                    QStringLiteral("the adapter could not switch the board into its bootloader"));
    }
    setBoardState(BoardState::BootloaderWhole);
    if (!m_itemLink || !m_itemLink->switchMode(BootloaderMode, false)) {
        qDebug() << "Open COM ISP Failed!";
        return fail(partStep(QStringLiteral("bootloader")),
                    QStringLiteral("%1 did not open in bootloader mode").arg(currentPort()));
    }
    // From here on a failure leaves the board in its bootloader: its link is closed so that
    // no device-link frame is written into the bootloader.
    struct BootloaderGuard
    {
        ControllerFirewareUpgrade *self;
        bool done = false;
        ~BootloaderGuard()
        {
            if (self->m_itemLink)
                self->m_itemLink->setBootloaderReplySink(nullptr);
            if (!done)
                self->closeBootloaderLink(self->m_itemLink);
        }
    } guard{this};
    // What the board sent around its restart (a last log line, a glitch) is no answer to
    // the synchronisation byte.
    m_itemLink->discardInput();
    // Each request waits for its answer: the answers come straight from the read thread,
    // without the decoder's and the GUI thread's hops in between.
    m_itemLink->setBootloaderReplySink([this](const QByteArray &chunk) { onBootloaderReply(chunk); });

    Stm32BootloaderClient::Line line;
    line.expectReply = [this] {
        m_replyRefused = false;
        setWaitingReply(true);
    };
    line.send = [this](const QByteArray &bytes) { return m_itemLink->writeNow(bytes); };
    line.waitReply = [this](int timeoutMs) { return waitBootloaderReply(timeoutMs); };
    line.expectData = [this](int count) {
        {
            std::lock_guard<std::mutex> lock(m_readMutex);
            m_readBytes.clear();
            m_readWanted = count + 1; // the ACK first
        }
        m_replyRefused = false;
        setWaitingReply(true);
    };
    line.takeData = [this] {
        std::lock_guard<std::mutex> lock(m_readMutex);
        const QByteArray data = m_readBytes.mid(1, m_readWanted - 1);
        m_readBytes.clear();
        m_readWanted = 0;
        return data;
    };
    Stm32BootloaderClient bootloader(line);

    // A refusal leaves the board in its bootloader; the run ends with the failure.
    if (!bootloader.synchronise())
        return fail(partStep(QStringLiteral("bootloader synchronise")),
                    lineLost() ? lineLostMessage(QStringLiteral("the bootloader synchronisation"))
                               : QStringLiteral("the board's bootloader did not answer the synchronisation"));
    // The last safe point before the flash is touched.
    if (stopRaised()) {
        guard.done = true;
        return stopInBootloader(QStringLiteral("before the erase"), errorCode);
    }
    const quint8 erase = item.cardType >= FirstBootloaderCard && item.cardType <= LastPlainEraseCard
                             ? Stm32BootloaderClient::CommandErase
                             : Stm32BootloaderClient::CommandExtendedErase;
    // From the erase on, the write is finished even when a stop is asked for: a board
    // with an erased flash has no firmware to go back to.
    const auto eraseStarted = [] {
        setBoardState(BoardState::BootloaderErasing);
        if (stopRaised())
            qWarning() << "stop asked for: the erase has started; the write is finished first";
    };
    if (!bootloader.erase(erase, eraseStarted))
        return fail(partStep(QStringLiteral("bootloader erase")),
                    lineLost() ? lineLostMessage(QStringLiteral("the bootloader erase"))
                               : QStringLiteral("the bootloader refused the erase or did not answer the "
                                                "Erase command"));
    // Also when the erase went unanswered: the write that follows changes the flash all the same.
    setBoardState(BoardState::BootloaderErasing);
    if (!sleepFor(EraseSettleMs))
        return fail(partStep(QStringLiteral("bootloader erase")), QStringLiteral("the run was stopped"));
    // With the read-back, the write fills the first half of the bar and the read-back the
    // second: the percentage runs on instead of starting again.
    const int writeShare = m_verify ? 50 : 100;
    const auto report = [this](int percent, bool verifying) {
        ST_UpgradeProcessData data;
        data.percent = percent;
        data.verifying = verifying;
        data.slot = 0;
        data.cardType = m_cardType;
        data.partType = m_partType;
        data.progressFlag = true;
        data.fromCaptureTree = m_fromCaptureTree;
        emit ResultModel::instance()->signal_Processing_Changed(data);
    };
    const QByteArray program = image.mid(BootloaderImage::HeaderSize);
    if (!bootloader.write(Stm32BootloaderClient::FlashStart, program,
                          [&](int percent) { report(percent * writeShare / 100, false); }))
        return fail(partStep(QStringLiteral("bootloader write")),
                    lineLost() ? lineLostMessage(QStringLiteral("the bootloader write"))
                               : QStringLiteral("the bootloader refused or did not acknowledge a write (see "
                                                "the program log for the address)"));
    if (m_verify && !verifyBootloaderWrite(bootloader, program, [&](int percent) {
            report(writeShare + percent * (100 - writeShare) / 100, percent < 100);
        }))
        return false;
    m_itemLink->setBootloaderReplySink(nullptr);

    if (!controlAdapter(false, errorCode)) {
        qDebug() << "close ISP failed!";
        return fail(partStep(QStringLiteral("adapter")),
                    QStringLiteral("the adapter could not restart the board into its firmware"));
    }
    setBoardState(BoardState::Rewritten);
    // The board runs its firmware again; a failure from here leaves its link closed, which
    // controlAdapter already did.
    guard.done = true;
    if (!sleepUnlessStopped(BootloaderRestartMs)) {
        if (m_stopRequested)
            return fail(partStep(QStringLiteral("restart")), QStringLiteral("the run was stopped"));
        return failStopped(partStep(QStringLiteral("restart")),
                           QStringLiteral("after the part was written and the board restarted"));
    }
    if (!m_itemLink->switchMode(NormalMode, false)) {
        qDebug() << "Open COM Normal Failed!";
        return fail(partStep(QStringLiteral("reopen")),
                    QStringLiteral("%1 did not reopen in normal mode").arg(currentPort()));
    }
    // The board came back from its own restart: it runs the written program, or says not.
    return checkRestartedVersions({item});
}

bool ControllerFirewareUpgrade::verifyBootloaderWrite(Stm32BootloaderClient &bootloader,
                                                      const QByteArray &program,
                                                      const std::function<void(int)> &progress)
{
    using Outcome = Stm32BootloaderClient::Verification::Outcome;
    const auto hex = [](quint32 value, int digits) {
        return QStringLiteral("0x") +
               QString::number(value, 16).rightJustified(digits, QLatin1Char('0')).toUpper();
    };
    // The flash contents come back as data: no part of them is a board's identification.
    m_itemLink->setBootloaderDataReplies(true);
    const Stm32BootloaderClient::Verification result =
        bootloader.verify(Stm32BootloaderClient::FlashStart, program, progress);
    m_itemLink->setBootloaderDataReplies(false);
    switch (result.outcome) {
    case Outcome::Match:
        qInfo().noquote() << QStringLiteral("%1: %2 bytes read back as written")
                                 .arg(CardCatalogue::partName(m_partType))
                                 .arg(program.size());
        setVerified(Verified::Yes);
        return true;
    case Outcome::ReadProtected:
        // Written, as every ACK said, but not checked: the run goes on and says so at its end.
        qWarning().noquote() << QStringLiteral("%1: the bootloader refused to read the flash back (read "
                                               "protection); the part is written, not verified")
                                    .arg(CardCatalogue::partName(m_partType));
        setVerified(Verified::No);
        m_notVerifiedParts.append(CardCatalogue::partName(m_partType));
        // Nothing more happens to the part: its bar ends; the run's outcome says the rest.
        progress(100);
        return true;
    case Outcome::Mismatch:
        setVerified(Verified::No);
        return fail(partStep(QStringLiteral("verify")),
                    QStringLiteral("the flash at %1 holds %2 where %3 was written; the board stays in its "
                                   "bootloader (run the upgrade again)")
                        .arg(hex(result.address, 8), hex(result.read, 2), hex(result.written, 2)));
    case Outcome::Failed:
        break;
    }
    return fail(partStep(QStringLiteral("verify")),
                lineLost() ? lineLostMessage(QStringLiteral("the read-back"))
                           : QStringLiteral("the bootloader refused or did not answer the read-back of %1; "
                                            "the board stays in its bootloader")
                                 .arg(hex(result.address, 8)));
}

void ControllerFirewareUpgrade::setVerified(Verified verified)
{
    std::lock_guard<std::mutex> lock(m_verifyMutex);
    if (m_itemIndex >= 0 && m_itemIndex < m_verified.size())
        m_verified[m_itemIndex] = verified;
}

QList<ControllerFirewareUpgrade::Verified> ControllerFirewareUpgrade::lastVerification() const
{
    std::lock_guard<std::mutex> lock(m_verifyMutex);
    return m_verified;
}

bool ControllerFirewareUpgrade::checkBootloaderImage(const UpgradeFileItem &item, const QByteArray &image)
{
    const QString problem = BootloaderImage::problem(image);
    if (problem.isEmpty())
        return true;
    if (image.size() <= BootloaderImage::HeaderSize)
        qDebug() << "file size is wrong." << image.size();
    return fail(partStep(QStringLiteral("image")),
                QStringLiteral("%1 refused: %2; nothing was sent to the board").arg(item.filePath, problem));
}

bool ControllerFirewareUpgrade::stopInBootloader(const QString &where, int *errorCode)
{
    // The flash is whole: the board goes back to its old firmware. Its link stays closed.
    if (!controlAdapter(false, errorCode)) {
        closeBootloaderLink(m_itemLink);
        m_stoppedOnRequest = true;
        return fail(partStep(QStringLiteral("adapter")),
                    QStringLiteral("stopped on request %1, but the adapter could not restart the board; it "
                                   "is in its bootloader with its flash whole (power-cycle it)")
                        .arg(where));
    }
    setBoardState(BoardState::Firmware);
    return failStopped(partStep(QStringLiteral("bootloader")),
                       QStringLiteral("%1; the board was restarted into its old firmware").arg(where));
}

void ControllerFirewareUpgrade::closeBootloaderLink(const std::shared_ptr<SerialportController> &link)
{
    if (!link || !link->isOpen())
        return;
    qWarning().noquote() << QStringLiteral("the board behind %1 stays in its bootloader; its link is closed")
                                .arg(QString::fromStdString(link->portName()));
    link->close();
}

bool ControllerFirewareUpgrade::controlAdapter(bool enter, int *errorCode, QString *adapterName)
{
    const QString port = currentPort();
    if (port.isEmpty()) {
        // Never an adapter that nobody chose.
        qWarning() << "adapter step refused: no port chosen";
        return false;
    }
    // The adapter restarts the board behind the port: the link is closed first.
    if (auto link = m_links.value(port))
        link->close();
    if (!sleepFor(AdapterCloseDelayMs))
        return false;

    QString error;
    const std::unique_ptr<Adapter> adapter =
        AdapterFactory::create(AdapterFactory::settingFrom(AppFolders::programConfigFile()), port, &error);
    if (!adapter) {
        qDebug().noquote() << error;
        if (m_is_updating_running)
            fail(partStep(QStringLiteral("adapter")), error);
        return false;
    }
    m_failedAdapter = adapter->describe();
    if (adapterName)
        *adapterName = adapter->describe();
    AdapterResult result = adapter->switchBootMode(enter);
    if (!result.ok && result.errorCode == AdapterResult::kAdapterNotPrepared && adapterPreparationAllowed()) {
        qInfo().noquote() << QStringLiteral("preparing %1, as the operator asked").arg(adapter->describe());
        result = adapter->prepare();
        // Prepared before but not yet replugged: the pins need the replug all the same.
        if (result.ok)
            result = AdapterResult::failure(QStringLiteral("the adapter must be replugged"),
                                            AdapterResult::kAdapterPrepared);
    }
    if (!result.ok) {
        qWarning().noquote() << result.message;
        if (result.errorCode != 0)
            *errorCode = result.errorCode;
        if (m_is_updating_running)
            fail(partStep(QStringLiteral("adapter")), result.message);
        return false;
    }
    return true;
}

bool ControllerFirewareUpgrade::prepareAdapter(const QString &portName)
{
    ST_ResultData result;
    result.resultType = ResultCode::AdapterOrProbe;
    result.portName = portName;
    if (m_is_updating_running || m_workerActive || portName.isEmpty()) {
        result.message =
            portName.isEmpty() ? QStringLiteral("no port named") : QStringLiteral("an upgrade is running");
        qWarning().noquote() << QStringLiteral("adapter preparation refused: %1").arg(result.message);
        emit ResultModel::instance()->signal_ResultModel_Changed(false, result);
        return false;
    }
    QString error;
    const std::unique_ptr<Adapter> adapter = AdapterFactory::create(
        AdapterFactory::settingFrom(AppFolders::programConfigFile()), portName, &error);
    if (!adapter) {
        result.message = error;
        emit ResultModel::instance()->signal_ResultModel_Changed(false, result);
        return false;
    }
    // Writing the EEPROM takes the adapter away from the serial driver for a moment.
    if (auto link = m_links.value(portName))
        link->close();
    qInfo().noquote() << QStringLiteral("preparing %1, as the operator asked").arg(adapter->describe());
    const AdapterResult prepared = adapter->prepare();
    const bool ok = prepared.ok || prepared.errorCode == AdapterResult::kAdapterPrepared;
    result.message = ok ? adapter->describe() : prepared.message;
    if (!ok)
        qWarning().noquote() << prepared.message;
    emit ResultModel::instance()->signal_ResultModel_Changed(ok, result);
    return ok;
}

bool ControllerFirewareUpgrade::restartEquipment(QString *reason)
{
    if (!sleepFor(RestartDelayMs)) {
        *reason = QStringLiteral("the program is closing");
        return false;
    }
    qInfo() << "restart MCU";
    int errorCode = 0;
    if (!controlAdapter(false, &errorCode)) {
        // The board may still sit in its bootloader: its link stays closed.
        *reason = QStringLiteral("the adapter did not restart the board (%1)").arg(m_failedAdapter);
        return false;
    }
    if (!sleepFor(ReopenDelayMs)) {
        *reason = QStringLiteral("the program is closing");
        return false;
    }
    auto link = m_links.value(currentPort());
    if (!link || !link->switchMode(NormalMode, false)) {
        qDebug() << "Open COM Normal Failed!";
        *reason = QStringLiteral("the port %1 did not open again").arg(currentPort());
        return false;
    }
    return true;
}

bool ControllerFirewareUpgrade::waitBootloaderAnswer(int limitMs)
{
    std::atomic<bool> &answered = DecoderFlags::bootloaderReply();
    for (int waited = 0; waited <= limitMs; waited += ProbeAnswerPollMs) {
        if (answered.exchange(false))
            return true;
        if (!sleepUnlessStopped(ProbeAnswerPollMs))
            return false;
    }
    return false;
}

void ControllerFirewareUpgrade::waitBootloaderAnswerEnd()
{
    std::atomic<bool> &answered = DecoderFlags::bootloaderReply();
    int quiet = 0;
    for (int waited = 0; waited < ProbeAnswerEndLimitMs && quiet < ProbeQuietMs;
         waited += ProbeAnswerPollMs) {
        if (!sleepFor(ProbeAnswerPollMs))
            return;
        quiet = answered.exchange(false) ? 0 : quiet + ProbeAnswerPollMs;
    }
}

bool ControllerFirewareUpgrade::probeSilentPort(const QString &portName)
{
    if (m_is_updating_running || m_workerActive) {
        // The run owns the adapter and the link.
        qWarning().noquote()
            << QStringLiteral("bootloader probe of %1 skipped: an upgrade is running").arg(portName);
        return false;
    }
    // Nothing is driven for a port without a link of its own.
    const std::shared_ptr<SerialportController> link = m_links.value(portName);
    if (!link) {
        qWarning().noquote()
            << QStringLiteral("bootloader probe of %1 skipped: no link for it").arg(portName);
        return false;
    }
    m_probeRestarted = false;
    {
        std::lock_guard<std::mutex> lock(m_noFirmwareMutex);
        m_noFirmware = BoardWithoutFirmware();
    }
    if (stopRaised()) {
        qWarning().noquote()
            << QStringLiteral("bootloader probe of %1 skipped: a stop was asked for").arg(portName);
        return false;
    }
    setCurrentPort(portName);
    int errorCode = 0;
    QString adapterName;
    if (!controlAdapter(true, &errorCode, &adapterName)) {
        if (errorCode == AdapterResult::kAdapterNotPrepared) {
            // Reported only: preparing the adapter is the operator's decision.
            sendNotPreparedMessage(portName, adapterName);
        } else if (errorCode == AdapterResult::kAdapterPrepared) {
            sendRebootMessage();
        } else {
            ST_ResultData result;
            result.resultType = ResultCode::AdapterOrProbe;
            result.portName = portName;
            emit ResultModel::instance()->signal_ResultModel_Changed(false, result);
        }
        qDebug() << "open ISP failed!";
        return false;
    }
    if (!link->switchMode(BootloaderMode, false)) {
        qDebug() << "Open COM ISP Failed!";
        return false;
    }
    // A stale answer from before must not count.
    link->discardInput();
    DecoderFlags::bootloaderReply() = false;
    DecoderFlags::identifiedBoard() = int(BoardIdentity::Board::None);
    for (const QByteArray &request : {QByteArray(1, char(0x7F)), QByteArray::fromHex("06f9")}) {
        link->sendData(request);
        sleepFor(ProbeSendSettleMs);
        if (!waitBootloaderAnswer()) {
            if (stopRaised()) {
                // Nothing was written: the board goes back to its firmware, its link closed.
                qWarning().noquote()
                    << QStringLiteral("bootloader probe of %1 stopped on request").arg(portName);
                if (!controlAdapter(false, &errorCode))
                    closeBootloaderLink(link);
                return false;
            }
            // The board stays in bootloader mode; its link is closed.
            qDebug().noquote() << QStringLiteral("no bootloader answer on %1").arg(portName);
            closeBootloaderLink(link);
            return false;
        }
    }
    // The identification is matched over the whole answer, so all of it must get in.
    waitBootloaderAnswerEnd();
    const int identified = DecoderFlags::identifiedBoard().load();
    if (!controlAdapter(false, &errorCode))
        return false;
    if (bootloaderStillAnswers(link)) {
        // No firmware to go back to: the board stays in its bootloader and gets no
        // device-link frame. Only its MCU, written through the bootloader, can help it.
        closeBootloaderLink(link);
        reportBoardWithoutFirmware(portName, identified);
        return false;
    }
    if (!link->switchMode(NormalMode, false))
        return false;
    m_probeRestarted = true;
    return true;
}

bool ControllerFirewareUpgrade::bootloaderStillAnswers(const std::shared_ptr<SerialportController> &link)
{
    // Asked in bootloader mode: a board that runs its firmware takes the one byte at the
    // wrong rate as line noise, and no device-link frame reaches a board that did not.
    if (!link->switchMode(BootloaderMode, false))
        return false;
    link->discardInput();
    DecoderFlags::bootloaderReply() = false;
    link->sendData(QByteArray(1, char(0x7F)));
    if (waitBootloaderAnswer(ProbeRecheckLimitMs)) {
        qWarning().noquote() << QStringLiteral("%1: the board's bootloader still answers after the restart; "
                                               "its firmware does not start")
                                    .arg(currentPort());
        return true;
    }
    link->close();
    return false;
}

ControllerFirewareUpgrade::BoardWithoutFirmware ControllerFirewareUpgrade::boardWithoutFirmware() const
{
    std::lock_guard<std::mutex> lock(m_noFirmwareMutex);
    return m_noFirmware;
}

void ControllerFirewareUpgrade::reportBoardWithoutFirmware(const QString &portName, int identifiedBoard)
{
    int cardType = CardOutputUnit;
    if (identifiedBoard == int(BoardIdentity::Board::CaptureCard))
        cardType = CardCapture;
    else if (identifiedBoard == int(BoardIdentity::Board::Backplane))
        cardType = CardBackplane;
    {
        std::lock_guard<std::mutex> lock(m_noFirmwareMutex);
        m_noFirmware = BoardWithoutFirmware{portName, cardType};
    }
    qWarning().noquote() << QStringLiteral("%1: %2 is in its bootloader and needs its firmware")
                                .arg(portName, CardCatalogue::displayName(cardType, 0));
    // The card records belong to the GUI thread; a probe run from another thread posts the
    // change there.
    QMetaObject::invokeMethod(
        this,
        [portName, cardType] {
            FirewareModel &model = ControlDataModel::instance()->firewareModel;
            ResultModel *hub = ResultModel::instance();
            if (cardType == CardCapture) {
                QList<ProgramInfo> cards = model.capturePrograms();
                for (ProgramInfo &card : cards) {
                    if (card.cardType() == CardCapture) {
                        card.setPortName(portName);
                        card.setMcuInBootloader(true);
                    }
                }
                model.setCapturePrograms(cards);
            } else {
                ProgramInfo card = cardType == CardBackplane ? FirewareModel::defaultBackplane()
                                                             : FirewareModel::defaultOutputUnit();
                card.setPortName(portName);
                card.setSlot(0);
                card.setMcuInBootloader(true);
                model.setPrograms({card});
                // The window builds its tree again from the records.
                emit hub->signal_autoSyncModelData_Changed(1, 0);
            }
            ST_ResultData result;
            result.resultType = ResultCode::BoardInBootloader;
            result.portName = portName;
            result.message = CardCatalogue::displayName(cardType, 0);
            emit hub->signal_ResultModel_Changed(false, result);
        },
        Qt::AutoConnection);
}

void ControllerFirewareUpgrade::slot_controlISP(bool open, int &resFlag)
{
    if (m_is_updating_running || m_workerActive) {
        // The run owns the adapter and the link.
        qWarning() << "adapter request refused: an upgrade is running";
        resFlag = -1;
        return;
    }
    if (currentPort().isEmpty()) {
        // No probe or upgrade chose a port yet: the port the chassis answered on.
        for (const LinkRegistry::Entry &entry : LinkRegistry::entries()) {
            if (entry.linkState == LinkRegistry::Linked && m_links.contains(entry.portName)) {
                setCurrentPort(entry.portName);
                break;
            }
        }
    }
    if (currentPort().isEmpty()) {
        qWarning() << "adapter request refused: no linked port";
        resFlag = -1;
        return;
    }
    // controlAdapter closes the link first. It is reopened in normal mode only when the
    // board was restarted into its firmware: a board in its bootloader (asked for, or left
    // there by a failed switch) gets no device-link frame.
    const bool restartedIntoFirmware = controlAdapter(open, &resFlag) && !open;
    // Long enough for the board to restart. The window asks from its call queue's thread,
    // which simply sleeps (the destructor cuts it short); on the object's own thread the
    // events go on meanwhile.
    if (QThread::currentThread() != thread()) {
        if (!sleepFor(BootloaderRestartMs)) {
            resFlag = -1;
            return;
        }
    } else {
        QEventLoop loop;
        QTimer::singleShot(BootloaderRestartMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!restartedIntoFirmware) {
        qDebug() << "Open COM Normal Failed!";
        if (resFlag == 0 && !open)
            resFlag = -1;
        return;
    }
    const std::shared_ptr<SerialportController> link = m_links.value(currentPort());
    if (!link || !link->switchMode(NormalMode, false)) {
        qDebug() << "Open COM Normal Failed!";
        resFlag = -1;
    }
}

bool ControllerFirewareUpgrade::checkRestartedVersions(const QList<UpgradeFileItem> &written)
{
    QList<UpgradeFileItem> checked;
    QList<int> selectors;
    for (const UpgradeFileItem &item : written) {
        const QString part = CardCatalogue::partName(item.partType);
        const int selector = FirmwareVersion::selectorOfPart(item.partType);
        if (item.packageVersion.isEmpty()) {
            qInfo().noquote() << QStringLiteral("%1: the package names no version for %2; its restart is not "
                                                "checked")
                                     .arg(part, QFileInfo(item.filePath).fileName());
            continue;
        }
        if (selector == 0) {
            qInfo().noquote() << QStringLiteral(
                                     "%1: no version answer reports this part; its restart is not checked")
                                     .arg(part);
            continue;
        }
        checked.append(item);
        if (!selectors.contains(selector))
            selectors.append(selector);
    }
    if (checked.isEmpty())
        return true;

    QMap<int, QString> answers;
    const bool answered = queryVersions(selectors, &answers);
    if (m_stopRequested)
        return fail(QStringLiteral("version check"), QStringLiteral("the run was stopped"), false);
    for (const UpgradeFileItem &item : checked) {
        m_cardType = item.cardType;
        m_partType = item.partType;
        const int selector = FirmwareVersion::selectorOfPart(item.partType);
        if (!answers.contains(selector)) {
            Q_ASSERT(!answered);
            return fail(partStep(QStringLiteral("version check")),
                        QStringLiteral("the board did not answer the version query within %1 ms after its "
                                       "restart; whether it runs %2 is not known")
                            .arg(2 * VersionAnswerWaitMs)
                            .arg(item.packageVersion));
        }
        const QString reported = answers.value(selector);
        if (FirmwareVersion::matches(reported, item.packageVersion)) {
            qInfo().noquote() << QStringLiteral("%1 restarted with %2, the package's version")
                                     .arg(CardCatalogue::partName(item.partType), reported);
            continue;
        }
        m_wrongVersion = true;
        const QString shown = reported.isEmpty() ? QStringLiteral("an empty version text") : reported;
        fail(partStep(QStringLiteral("version check")),
             QStringLiteral("the board restarted with %1 instead of %2").arg(shown, item.packageVersion));
        std::lock_guard<std::mutex> lock(m_failureMutex);
        if (m_failure.expectedVersion.isEmpty() && m_failure.partType == item.partType) {
            m_failure.reportedVersion = reported;
            m_failure.expectedVersion = item.packageVersion;
        }
    }
    return !m_wrongVersion;
}

bool ControllerFirewareUpgrade::queryVersions(const QList<int> &selectors, QMap<int, QString> *answers)
{
    const auto missing = [&] {
        QList<int> left;
        for (int selector : selectors) {
            if (!m_versionAnswers.contains(selector))
                left.append(selector);
        }
        return left;
    };
    {
        // A reply is only what comes after the request.
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_versionAnswers.clear();
    }
    m_collectingVersions = true;
    const std::shared_ptr<SerialportController> link = m_links.value(currentPort());
    for (int attempt = 0; attempt < 2 && !m_stopRequested; ++attempt) {
        QList<int> ask;
        {
            std::lock_guard<std::mutex> lock(m_wakeMutex);
            ask = missing();
        }
        if (ask.isEmpty())
            break;
        for (int i = 0; i < ask.size(); ++i) {
            // Requests 100 ms apart, as the version query sends them.
            if (i > 0 && !sleepFor(ControllerFireware::VersionRequestGapMs))
                break;
            if (!link || !link->sendData(ControllerFireware::versionRequest(quint8(ask.at(i)))))
                qWarning().noquote() << QStringLiteral(
                                            "version check: the version request could not be sent on %1")
                                            .arg(currentPort());
        }
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(VersionAnswerWaitMs);
        std::unique_lock<std::mutex> lock(m_wakeMutex);
        m_wakeUp.wait_until(lock, deadline, [&] { return missing().isEmpty() || m_stopRequested; });
    }
    m_collectingVersions = false;
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    *answers = m_versionAnswers;
    const QList<int> left = missing();
    if (!left.isEmpty())
        qWarning().noquote() << QStringLiteral("version check: no answer for selector %1 from %2")
                                    .arg(left.first())
                                    .arg(currentPort());
    return left.isEmpty();
}

void ControllerFirewareUpgrade::sendWrongVersionMessage()
{
    ST_ResultData result;
    result.resultType = ResultCode::UpgradeWrongVersion;
    result.portName = currentPort();
    result.message = lastFailure().message;
    emit ResultModel::instance()->signal_ResultModel_Changed(false, result);
}

void ControllerFirewareUpgrade::reportProgress(int percent, const UpgradeFileItem &item)
{
    ST_UpgradeProcessData progress;
    progress.percent = percent;
    progress.slot = -1;
    progress.cardType = item.cardType;
    progress.partType = item.partType;
    progress.progressFlag = item.fromCaptureTree;
    progress.fromCaptureTree = item.fromCaptureTree;
    emit ResultModel::instance()->signal_Processing_Changed(progress);
}

ControllerFirewareUpgrade::Failure ControllerFirewareUpgrade::lastFailure() const
{
    std::lock_guard<std::mutex> lock(m_failureMutex);
    return m_failure;
}

bool ControllerFirewareUpgrade::fail(const QString &step, const QString &message, bool ofPart)
{
    std::lock_guard<std::mutex> lock(m_failureMutex);
    if (m_failure.step.isEmpty()) {
        m_failure =
            Failure{step, message, ofPart ? m_cardType : 0, ofPart ? m_partType : -1, QString(), QString()};
        qWarning().noquote() << QStringLiteral("upgrade failed at %1: %2").arg(step, message);
    }
    return false;
}

bool ControllerFirewareUpgrade::failChangedImage(const UpgradeFileItem &item)
{
    return fail(partStep(QStringLiteral("image check")),
                QStringLiteral("%1 changed since the package was checked (its SHA-256 no longer matches "
                               "Config.xml); nothing of it was sent")
                    .arg(item.filePath));
}

QString ControllerFirewareUpgrade::partStep(const QString &what) const
{
    return QStringLiteral("%1 %2").arg(CardCatalogue::partName(m_partType), what);
}

void ControllerFirewareUpgrade::sendUpgradeMessage(bool ok)
{
    ST_ResultData result;
    result.resultType = ResultCode::UpgradeFinished;
    emit ResultModel::instance()->signal_ResultModel_Changed(ok, result);
}

void ControllerFirewareUpgrade::sendNotPreparedMessage(const QString &portName, const QString &adapterName)
{
    qWarning().noquote() << QStringLiteral("adapter not prepared: %1").arg(adapterName);
    ST_ResultData result;
    result.resultType = ResultCode::AdapterNotPrepared;
    result.portName = portName;
    result.message = adapterName;
    emit ResultModel::instance()->signal_ResultModel_Changed(false, result);
}

void ControllerFirewareUpgrade::sendRestartFailedMessage(const QString &reason)
{
    ST_ResultData result;
    result.resultType = ResultCode::UpgradeRestartFailed;
    result.portName = currentPort();
    result.message = reason;
    emit ResultModel::instance()->signal_ResultModel_Changed(false, result);
}

void ControllerFirewareUpgrade::sendNotVerifiedMessage(const QStringList &parts)
{
    ST_ResultData result;
    result.resultType = ResultCode::UpgradeNotVerified;
    result.portName = currentPort();
    result.message = parts.join(QStringLiteral(", "));
    emit ResultModel::instance()->signal_ResultModel_Changed(true, result);
}

void ControllerFirewareUpgrade::sendRebootMessage()
{
    ST_ResultData result;
    result.resultType = ResultCode::AdapterOrProbe;
    emit ResultModel::instance()->signal_ResultModel_Changed(true, result);
}
