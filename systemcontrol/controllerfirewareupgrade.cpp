#include "systemcontrol/controllerfirewareupgrade.h"

#include "appfolders.h"
#include "applog/applogmacros.h"
#include "datamodel/controldatamodel.h"
#include "package/imagedecryptor.h"
#include "platform/adapterfactory.h"
#include "systemcomm/embcommands.h"
#include "systemcomm/embframe.h"
#include "systemcomm/lefield.h"
#include "systemcomm/linkregistry.h"
#include "systemcomm/serialportcontroller.h"
#include "systemcontrol/resultmodel.h"

#include <QDebug>

#include <chrono>

namespace {

// Reply tags of this controller's kind.
constexpr int CodeBlockAck = 6;
// Raw bytes from a link in bootloader mode.
constexpr int BootloaderReplyKind = 8;

constexpr int ModuleCodeLength = 8;
constexpr int LastBlockProgress = 98;
constexpr int Ic3LastBlockProgress = 50;
constexpr int StartCommandSettleMs = 1000;
constexpr int RestartDelayMs = 3000;
constexpr int ReopenDelayMs = 1000;
constexpr int AdapterCloseDelayMs = 1000;

constexpr int CardBackplane = 6;
constexpr int CardOutputUnit = 13;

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

} // namespace

ControllerFirewareUpgrade::ControllerFirewareUpgrade(const LinkMap &links, QObject *parent)
    : IControlBase(links, parent)
{
    m_is_updating_running = false;
    m_is_waiting_reply = false;
    m_progress = 0;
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
    // A silent port may hold a board waiting in its serial bootloader; this build has no
    // bootloader client, so the port is left as it is.
    qDebug().noquote()
        << QStringLiteral("bootloader probe of %1 skipped: no bootloader support in this build").arg(text);
}

void ControllerFirewareUpgrade::writeDeviceInfo(int, const QString &)
{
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

void ControllerFirewareUpgrade::slot_ResultModelChanged(CommonType::ST_CmdType type, QByteArray)
{
    qDebug() << "ControllerFirewareUpgrade::slot_ResultModelChanged " << type.kind;
    if (type.kind == BootloaderReplyKind && m_is_updating_running && m_is_waiting_reply)
        setWaitingReply(false);
}

void ControllerFirewareUpgrade::slot_EMBResultModelChanged(CommonType::ST_CmdType type, UnPackgePara para)
{
    if (type.kind != Kind)
        return;
    if (para.reqErrCode != 0) {
        // Left waiting: the block runs out of time and the item fails.
        KLOG_WARN("para.reqErrCode == {}", int(para.reqErrCode));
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
    // A negative configured limit means no limit: the wait ends with the acknowledgement
    // or a stop.
    const bool limited = timeoutMs >= 0;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(limited ? timeoutMs : 0);

    std::unique_lock<std::mutex> lock(m_wakeMutex);
    const auto settled = [this] { return !m_is_waiting_reply || !m_is_updating_running; };
    if (limited) {
        // One millisecond past the limit: the wait ends when more whole milliseconds
        // than the limit have passed.
        m_wakeUp.wait_until(lock, deadline + std::chrono::milliseconds(1), settled);
    } else {
        m_wakeUp.wait(lock, settled);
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

bool ControllerFirewareUpgrade::sendAndWait(const QByteArray &frame, int timeoutMs)
{
    setWaitingReply(true);
    if (!m_itemLink || !m_itemLink->sendData(frame)) {
        // Nothing left, so nothing can be acknowledged; no need to sit out the wait.
        qWarning().noquote() << QStringLiteral("upgrade: the link of %1 is not open").arg(m_portName);
        setWaitingReply(false);
        return false;
    }
    return waitReceive(timeoutMs);
}

void ControllerFirewareUpgrade::nextSendPackage()
{
    const QList<UpgradeFileItem> files = ControlDataModel::instance()->upgradePlan.files;
    if (files.isEmpty()) {
        qDebug() << "upgrade list is empty!";
        m_workerActive = false;
        return;
    }
    setUpdating(true);
    setWaitingReply(false);

    for (const UpgradeFileItem &item : files) {
        if (!m_is_updating_running)
            break;
        setWaitingReply(false);
        int errorCode = 0;
        if (!runItem(item, &errorCode)) {
            qWarning() << "---------------nextSendPackage()----fail----" << errorCode;
            setUpdating(false);
            if (errorCode == AdapterResult::kAdapterPrepared) {
                sendRebootMessage();
                qInfo() << "sendRebootMessage";
            } else {
                sendUpgradeMessage(false);
                qInfo() << "sendUpgradeMessage(false)";
            }
            m_workerActive = false;
            return;
        }
    }

    m_progress = 0;
    if (m_stopRequested) {
        // The program is closing: no restart and nobody left to tell.
        setUpdating(false);
        m_workerActive = false;
        return;
    }
    restartEquipment();
    // The board answered through this port, so a port that was silent is now linked. Done
    // before the result goes out, so whoever acts on the result finds the registry updated.
    for (const LinkRegistry::Entry &entry : LinkRegistry::entries()) {
        if (entry.portName == m_portName && entry.linkState == LinkRegistry::Silent)
            LinkRegistry::setState(m_portName, LinkRegistry::Linked);
    }
    sendUpgradeMessage(true);
    setUpdating(false);
    m_workerActive = false;
}

bool ControllerFirewareUpgrade::runItem(const UpgradeFileItem &item, int *errorCode)
{
    if (item.portName.isEmpty())
        return false;
    m_portName = item.portName;
    m_cardType = item.cardType;
    m_partType = item.partType;
    m_fromCaptureTree = item.fromCaptureTree;
    m_itemLink = m_links.value(item.portName);

    const bool bootloaderPath = item.cardType == CardBackplane ||
                                (item.cardType == CardOutputUnit && item.partType == CommonType::MCU);
    if (bootloaderPath)
        return upgradeByBootloader(item, errorCode);
    return upgradeNormal(item);
}

bool ControllerFirewareUpgrade::upgradeNormal(const UpgradeFileItem &item)
{
    if (item.moduleCode.size() != ModuleCodeLength)
        return false;
    bool decrypted = false;
    // The plain image stays in memory only.
    const QByteArray image = ImageDecryptor::decryptImage(item.filePath, &decrypted);
    if (!decrypted)
        return false;
    if (image.isEmpty()) {
        qDebug() << "file size == 0!" << item.filePath;
        return false;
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
    if (!sleepFor(StartCommandSettleMs))
        return false;
    return writeFileSpaceContent(item, data);
}

bool ControllerFirewareUpgrade::writeFileSpaceContent(const UpgradeFileItem &item, const QByteArray &data)
{
    for (const Block &block : planBlocks(int(data.size()), item.partType)) {
        reportProgress(block.progress, item);
        if (block.last && item.partType == CommonType::IC3)
            KLOG_INFO("IC3 progress is {}", block.progress);
        else
            KLOG_INFO("progress is {}", block.progress);

        QByteArray payload(4, '\0');
        int next = 0;
        writeLeField(payload, 0, 4, block.number, next);
        payload.append(data.constData() + block.offset, block.length);
        if (!sendAndWait(buildEmbFrame(true, EmbCommand::TransferBlock, payload), BlockAckTimeoutMs)) {
            KLOG_WARN("waitReceive(5000) return false!");
            return false;
        }
    }
    reportProgress(100, item);
    KLOG_INFO("progress is {}", 100);
    return true;
}

bool ControllerFirewareUpgrade::upgradeByBootloader(const UpgradeFileItem &item, int *)
{
    // Microcontroller images need the board's serial bootloader, which this build cannot
    // drive yet: the item fails before anything is sent.
    qWarning().noquote() << QStringLiteral("upgrade of card type %1 part %2 needs the serial bootloader, "
                                           "which this build does not support")
                                .arg(item.cardType)
                                .arg(item.partType);
    return false;
}

bool ControllerFirewareUpgrade::controlAdapter(bool enter, int *errorCode)
{
    // The adapter restarts the board behind the port: the link is closed first.
    if (auto link = m_links.value(m_portName))
        link->close();
    if (!sleepFor(AdapterCloseDelayMs))
        return false;

    QString error;
    const std::unique_ptr<Adapter> adapter =
        AdapterFactory::create(AdapterFactory::settingFrom(AppFolders::programConfigFile()), &error);
    if (!adapter) {
        qDebug().noquote() << error;
        return false;
    }
    const AdapterResult result = adapter->switchBootMode(enter);
    if (!result.ok) {
        qDebug().noquote() << result.message;
        if (result.errorCode == AdapterResult::kAdapterPrepared)
            *errorCode = result.errorCode;
        return false;
    }
    return true;
}

void ControllerFirewareUpgrade::restartEquipment()
{
    if (!sleepFor(RestartDelayMs))
        return;
    qInfo() << "restart MCU";
    int errorCode = 0;
    if (!controlAdapter(false, &errorCode))
        qWarning() << "restart through the adapter failed" << errorCode;
    if (!sleepFor(ReopenDelayMs))
        return;
    auto link = m_links.value(m_portName);
    if (!link || !link->switchMode(0, false))
        qDebug() << "Open COM Normal Failed!";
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

void ControllerFirewareUpgrade::sendUpgradeMessage(bool ok)
{
    ST_ResultData result;
    result.resultType = ResultCode::UpgradeFinished;
    emit ResultModel::instance()->signal_ResultModel_Changed(ok, result);
}

void ControllerFirewareUpgrade::sendRebootMessage()
{
    ST_ResultData result;
    result.resultType = ResultCode::AdapterOrProbe;
    emit ResultModel::instance()->signal_ResultModel_Changed(true, result);
}
