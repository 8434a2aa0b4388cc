// The upgrade run: the plan's items one by one, each by its path (device link or
// bootloader), the waits for replies and stops, the failure, progress and verification
// records, and the results.
#include "systemcontrol/controllerfirewareupgrade.h"

#include "applog/applogmacros.h"
#include "datamodel/cardcatalogue.h"
#include "datamodel/controldatamodel.h"
#include "datamodel/firewaremodel.h"
#include "systemcomm/boardidentity.h"
#include "systemcomm/linkregistry.h"
#include "systemcomm/serialportcontroller.h"
#include "systemcontrol/configuredadapter.h"
#include "systemcontrol/controllerfireware.h"
#include "systemcontrol/controllerfirewareupgradeprivate.h"
#include "systemcontrol/resultmodel.h"

#include <QDebug>
#include <chrono>

namespace {

// The reply limit when the configured one is not positive (the configuration's default).
constexpr int DefaultReplyLimitMs = 2000;

// Read through adapterPreparationAllowed; false until setAdapterPreparationAllowed changes it.
std::atomic<bool> g_preparationAllowed{false};

// Process-wide, lock-free and constant-initialised, so that a signal handler may touch them.
std::atomic<bool> g_stopRaised{false};

// Kept as an int so the lock-free int atomic can hold the enum; it starts as Firmware.
std::atomic<int> g_boardState{int(ControllerFirewareUpgrade::BoardState::Firmware)};
// The build fails on a platform where either atomic would need a lock.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the stop request and board state are read from a signal handler");

// A wait notices a stop, a failed line or the controller going within this time.
constexpr int WaitSliceMs = 50;

} // namespace

namespace FirewareUpgradePrivate {

void setBoardState(ControllerFirewareUpgrade::BoardState state)
{
    g_boardState = int(state);
}

} // namespace FirewareUpgradePrivate

using namespace FirewareUpgradePrivate;

ControllerFirewareUpgrade::BoardState ControllerFirewareUpgrade::boardState()
{
    return BoardState(g_boardState.load());
}

// Only sets the flag. Runs notice it between items and within WaitSliceMs in sleepUnlessStopped,
// since nothing notifies a waiter.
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

// The flags are cleared before any run can start, because waitReceive and writeDeviceInfo read
// them.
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

// m_stopRequested is set first, so sleeps return false. setUpdating(false) then takes the wake
// mutex and notifies, which both wakes a reply wait and lets a sleeper see the stop. The worker
// must be joined before members it uses are destroyed.
ControllerFirewareUpgrade::~ControllerFirewareUpgrade()
{
    m_stopRequested = true;
    setUpdating(false);
    setWaitingReply(false);
    if (m_worker.joinable())
        m_worker.join();
}

void ControllerFirewareUpgrade::readDeviceData(int code, QString text)
{
    readDeviceInfo(code, text);
}

void ControllerFirewareUpgrade::writeDeviceData(int code, QString text)
{
    writeDeviceInfo(code, text);
}

// Any code probes the port named by text.
void ControllerFirewareUpgrade::readDeviceInfo(int, const QString &text)
{
    probeSilentPort(text);
}

// Adapter preparation is served even during a run. Any other code starts a run.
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
    // Set before the thread exists, so a second call that arrives before the worker starts is
    // still refused.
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
        // While a read-back is wanted, the raw replies are flash contents.
        readingBack = m_readWanted > 0;
    }
    // Flash contents come a dozen reads per chunk: not logged one by one.
    if (!readingBack)
        qDebug() << "ControllerFirewareUpgrade::slot_ResultModelChanged " << type.kind;
    if (type.kind == kindOf(ReplyKind::BootloaderReply)) {
        onBootloaderReply(contents);
    } else if (type.kind == kindOf(ReplyKind::BoardIdentity)) {
        identifyBoard(type.text, contents);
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
    // Version answers of the other controller's kind are taken only while the restart check
    // collects them. Only selectors 1 and 2 are stored, keyed by selector, and stored under the
    // wake mutex, and the notify wakes the check.
    if (type.kind == ControllerFireware::Kind && type.code == ReplyCode::VersionAnswer) {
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
        // The refusal code of a block is kept, but the wait is not ended.
        if (type.code == ReplyCode::BlockAck)
            m_blockRefusal = int(para.reqErrCode);
        return;
    }
    // A block acknowledgement counts only during a run; it ends the wait for that block.
    if (type.code == ReplyCode::BlockAck && m_is_updating_running)
        setWaitingReply(false);
}

// Written under the wake mutex and notified after, so a waiter checking its predicate cannot miss
// the change; setUpdating does the same.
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

// The limit falls back in two steps: an argument below 1 takes the configured limit, and one still
// below 1 takes 2000 ms. For example, waitReceive(0) with a configured 0 waits 2000 ms. The wait
// runs in WaitSliceMs slices, so a failed line is noticed within about 50 ms.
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

    // true only when a reply cleared the wait while the run was going. A cleared run (a stop or
    // destruction), a lost line and a timeout all give false.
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

// Watches only m_stopRequested, not a raised stop.
bool ControllerFirewareUpgrade::sleepFor(int ms)
{
    std::unique_lock<std::mutex> lock(m_wakeMutex);
    return !m_wakeUp.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopRequested.load(); });
}

// Also ends on a raised stop. Since that flag is never notified, the WaitSliceMs slices bound how
// late it is seen. Returns true when the whole time passed, and false at once if a stop is already
// set.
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

// True when waitReceive saw the line fail, or when the item's link is closed now.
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

// Marks the run as stopped, so nextSendPackage ends it with a plain failed result; like fail, it
// returns false.
bool ControllerFirewareUpgrade::failStopped(const QString &step, const QString &where)
{
    m_stoppedOnRequest = true;
    return fail(step, QStringLiteral("stopped on request %1").arg(where));
}

void ControllerFirewareUpgrade::nextSendPackage()
{
    // The plan is copied, so changes made to it during the run do not affect this run.
    const QList<UpgradeFileItem> files = ControlDataModel::instance()->upgradePlan.files;
    m_verify = ControlDataModel::instance()->upgradePlan.verify;
    m_notVerifiedParts.clear();
    {
        std::lock_guard<std::mutex> lock(m_verifyMutex);
        m_verified = QList<Verified>();
        // One entry per plan item, indexed by m_itemIndex; setVerified fills in the items that get
        // checked.
        for (int i = 0; i < files.size(); ++i)
            m_verified.append(Verified::NotApplicable);
    }
    // An empty plan ends without sending any result message.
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
        // Cleared by the destructor: the loop stops, and the m_stopRequested check below ends the
        // run quietly.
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
            // fail keeps only the first failure, so the general "not written" message counts only
            // when nothing more specific was recorded before it. The messages sent below are
            // chosen by the same error code: adapter prepared, adapter not prepared, wrong
            // version, or a plain failure.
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
    // A raised stop after the last item is recorded without a part (ofPart false gives card 0 and
    // part -1).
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
        // The board whose microcontroller had no firmware got it written in this run, so its
        // no-firmware record is cleared.
        recovered = !m_noFirmware.portName.isEmpty() && m_noFirmware.portName == currentPort();
        if (recovered)
            m_noFirmware = BoardWithoutFirmware();
    }
    if (recovered) {
        // Posted before the result, so the records are plain again when it is handled.
        const QString port = currentPort();
        // The model is changed on this object's thread through the queue, and change code 1 is
        // announced there. The bootloader marks for the port are cleared in both the card list and
        // the capture list.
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
        // Any failure recorded during the restart is cleared, so a later result does not report it
        // as the run's failure.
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
    // Parts that could not be verified still give a successful result, sent as the list of those
    // parts.
    if (m_notVerifiedParts.isEmpty())
        sendUpgradeMessage(true);
    else
        sendNotVerifiedMessage(m_notVerifiedParts);
    setUpdating(false);
    m_workerActive = false;
}

bool ControllerFirewareUpgrade::viaBootloader(int cardType, int partType)
{
    // A backplane takes the bootloader for every part; an output unit takes it for its MCU only.
    return cardType == CardBackplane || (cardType == CardOutputUnit && partType == CommonType::MCU);
}

bool ControllerFirewareUpgrade::runItem(const UpgradeFileItem &item, int *errorCode)
{
    // Recorded first, so that any fail below names this item's part.
    m_cardType = item.cardType;
    m_partType = item.partType;
    if (item.portName.isEmpty())
        return fail(partStep(QStringLiteral("plan")), QStringLiteral("the image has no port to go to"));
    setCurrentPort(item.portName);
    m_fromCaptureTree = item.fromCaptureTree;
    // Null when the plan names a port this controller has no link for.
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

void ControllerFirewareUpgrade::setVerified(Verified verified)
{
    std::lock_guard<std::mutex> lock(m_verifyMutex);
    // Ignored before the first item (index -1) and outside the plan's size.
    if (m_itemIndex >= 0 && m_itemIndex < m_verified.size())
        m_verified[m_itemIndex] = verified;
}

QList<ControllerFirewareUpgrade::Verified> ControllerFirewareUpgrade::lastVerification() const
{
    std::lock_guard<std::mutex> lock(m_verifyMutex);
    return m_verified;
}

void ControllerFirewareUpgrade::sendWrongVersionMessage()
{
    ST_ResultData result;
    result.resultType = ResultCode::UpgradeWrongVersion;
    result.portName = currentPort();
    result.message = lastFailure().message;
    emit ResultModel::instance()->signal_ResultModel_Changed(false, result);
}

// slot is always -1 here; both capture flags come from the item.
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

// The first failure of a run wins: later calls neither overwrite it nor log. Always returns false,
// so callers can write "return fail(...)".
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

// The part's catalogue name followed by the step, such as "<part name> write".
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

// Sent with true: the parts were written, and only their check is missing.
void ControllerFirewareUpgrade::sendNotVerifiedMessage(const QStringList &parts)
{
    ST_ResultData result;
    result.resultType = ResultCode::UpgradeNotVerified;
    result.portName = currentPort();
    result.message = parts.join(QStringLiteral(", "));
    emit ResultModel::instance()->signal_ResultModel_Changed(true, result);
}

// Sent with true and no port or message.
void ControllerFirewareUpgrade::sendRebootMessage()
{
    ST_ResultData result;
    result.resultType = ResultCode::AdapterOrProbe;
    emit ResultModel::instance()->signal_ResultModel_Changed(true, result);
}
