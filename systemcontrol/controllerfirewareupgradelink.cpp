// The device-link path of an upgrade: an image in blocks after its start command; and the
// end of a run: the equipment restarted through the adapter, its link reopened, and the
// versions it runs afterwards checked over it.
#include "systemcontrol/controllerfirewareupgrade.h"

#include "applog/applogmacros.h"
#include "datamodel/cardcatalogue.h"
#include "datamodel/firmwareversion.h"
#include "package/imagedecryptor.h"
#include "systemcomm/boardidentity.h"
#include "systemcomm/embcommands.h"
#include "systemcomm/embframe.h"
#include "systemcomm/lefield.h"
#include "systemcomm/serialportcontroller.h"
#include "systemcontrol/controllerfireware.h"
#include "systemcontrol/controllerfirewareupgradeprivate.h"

#include <QDebug>
#include <QFileInfo>
#include <chrono>

namespace {

// upgradeNormal refuses any item whose module code is not exactly this many characters, before it
// decrypts anything.
constexpr int ModuleCodeLength = 8;
// Every block but the last is capped at this value, and so is a last block that is not IC3. 100 is
// reported only after writeFileSpaceContent has had every block acknowledged.
constexpr int LastBlockProgress = 98;
// On an IC3 image, the last block reports 50 in place of LastBlockProgress.
constexpr int Ic3LastBlockProgress = 50;

// Start command values per part: where the device stores the image.
struct StartTarget
{
    // Compared with item.partType to choose the row.
    int partType;
    const char *logText;
    // Goes into bytes 4–7 of the start payload, and index goes into bytes 8–9.
    quint32 target;
    quint16 index;
};

// upgradeEMBNormal uses the first row whose partType matches the item. A part with no row gets no
// start command, but the settle wait and the blocks still follow.
constexpr StartTarget StartTargets[] = {
    {CommonType::FPGA, "update FPGA", 1, 0},
    {CommonType::IC1, "update IC1", 4, 0},
    {CommonType::IC2, "update IC2", 4, 1},
    {CommonType::IC3, "update IC3", 256, 1},
};

// Builds the 10-byte payload of a start command. writeLeField writes the image length, then the
// target, then the index, one after another; each call moves next past its field. For example, a
// 3000-byte IC2 image gives length 3000, target 4 and index 1, in bytes 0–3, 4–7 and 8–9.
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

using namespace FirewareUpgradePrivate;

// Splits length bytes into blocks of BlockDataSize. Blocks are numbered from 0 and their offsets
// follow on without gaps. For length = 2.5 × BlockDataSize: block 0 reports 40, block 1 reports
// 80, and block 2 is the last, holding 0.5 × BlockDataSize and reporting 98 (or 50 on IC3). A
// length of exactly BlockDataSize gives a single last block.
QList<ControllerFirewareUpgrade::Block> ControllerFirewareUpgrade::planBlocks(int length, int partType)
{
    QList<Block> blocks;
    // A length of zero or less gives no blocks. upgradeNormal refuses an empty image for this
    // reason.
    if (length <= 0)
        return blocks;
    int remaining = length;
    int offset = 0;
    // remaining goes down on every pass, so the loop always reaches a last block, and that is its
    // only exit.
    for (quint32 number = 0;; ++number) {
        Block block;
        block.number = number;
        block.offset = offset;
        if (remaining > BlockDataSize) {
            block.length = BlockDataSize;
            remaining -= BlockDataSize;
            // sent counts the bytes up to the end of this block. The percentage is truncated to an
            // int and then capped.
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

// Raises the waiting flag before the frame goes out, so it is already set when any reply to this
// frame arrives. Returns whether the reply came within timeoutMs.
bool ControllerFirewareUpgrade::sendAndWait(const QByteArray &frame, int timeoutMs)
{
    setWaitingReply(true);
    if (!m_itemLink || !m_itemLink->sendData(frame)) {
        // Nothing left, so nothing can be acknowledged; no need to sit out the wait. The run
        // opened the link, so a closed one went away under it.
        qWarning().noquote() << QStringLiteral("upgrade: the link of %1 is not open").arg(currentPort());
        // On a failed send, the flag is lowered and m_lineLost is set. writeFileSpaceContent
        // checks lineLost() and reports the lost link, not a board that stayed silent.
        setWaitingReply(false);
        m_lineLost = true;
        return false;
    }
    return waitReceive(timeoutMs);
}

// Checks are made in order: the module code length, decryption against item.sha256, then an empty
// result. Only a plain, non-empty image reaches upgradeEMBNormal.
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
    // changed is tested before decrypted, so an image flagged as changed always fails through
    // failChangedImage, whatever decrypted says.
    if (changed)
        return failChangedImage(item);
    if (!decrypted)
        return fail(partStep(QStringLiteral("decrypt")),
                    QStringLiteral("%1 could not be decrypted (wrong image key, or a damaged file)")
                        .arg(item.filePath));
    // An empty image would plan no blocks, and the part would be reported at 100% with nothing
    // written.
    if (image.isEmpty()) {
        qDebug() << "file size == 0!" << item.filePath;
        return fail(
            partStep(QStringLiteral("decrypt")),
            QStringLiteral("%1 decrypted to an empty image: there is nothing to write").arg(item.filePath));
    }
    return upgradeEMBNormal(image, item);
}

// Sends the start command without waiting for a reply, then gives the board StartCommandSettleMs
// before block 0.
bool ControllerFirewareUpgrade::upgradeEMBNormal(const QByteArray &data, const UpgradeFileItem &item)
{
    for (const StartTarget &row : StartTargets) {
        if (row.partType != item.partType)
            continue;
        KLOG_INFO("{}", row.logText);
        // With no link, no start command goes out. The first block then fails in sendAndWait as a
        // lost line.
        if (m_itemLink)
            m_itemLink->sendData(
                buildEmbFrame(true, EmbCommand::TransferStart,
                              startCommandPayload(quint32(data.size()), row.target, row.index)));
        break;
    }
    if (!sleepUnlessStopped(StartCommandSettleMs)) {
        // An interrupted settle wait returns plain false when m_stopRequested is set. Otherwise it
        // records a stop before block 0.
        if (m_stopRequested)
            return false;
        return failStopped(partStep(QStringLiteral("block 0")), QStringLiteral("before block 0 was sent"));
    }
    return writeFileSpaceContent(item, data);
}

// For each block: check for a stop, report progress, then send a block frame and wait up to
// BlockAckTimeoutMs for its acknowledgement. The first unacknowledged block ends the part.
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

        // The payload is the block number in 4 bytes, followed by that block's slice of data.
        // Block 1 of the example above carries data[BlockDataSize, 2 × BlockDataSize).
        QByteArray payload(4, '\0');
        int next = 0;
        writeLeField(payload, 0, 4, block.number, next);
        payload.append(data.constData() + block.offset, block.length);
        // Cleared before each send, so a refusal code read after a failed wait cannot be left over
        // from an earlier block.
        m_blockRefusal = 0;
        if (!sendAndWait(buildEmbFrame(true, EmbCommand::TransferBlock, payload), BlockAckTimeoutMs)) {
            KLOG_WARN("waitReceive(5000) return false!");
            // A lost line is checked first and named before any refusal or timeout.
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
    // Reached only when every planned block was acknowledged.
    reportProgress(100, item);
    KLOG_INFO("progress is {}", 100);
    return true;
}

// Waits RestartDelayMs, has the adapter restart the board, waits ReopenDelayMs, then reopens the
// current port in linked mode. reason must point to a string. It is set on every false return and
// left untouched on true.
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
    // The link is looked up again from m_links by port name after the restart.
    auto link = m_links.value(currentPort());
    if (!link || !link->switchMode(modeOf(LinkMode::Linked), false)) {
        qDebug() << "Open COM Normal Failed!";
        *reason = QStringLiteral("the port %1 did not open again").arg(currentPort());
        return false;
    }
    return true;
}

// Keeps only items that name a package version and have a non-zero selector. It queries their
// versions once, then compares each answer with the package version. A mismatch is recorded and
// the check moves on to the next item, so every checked part is compared. A missing answer ends
// the check at once.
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
        // Parts that share a selector are asked for once, and each of them is compared with that
        // one answer.
        if (!selectors.contains(selector))
            selectors.append(selector);
    }
    // With nothing to check, the restart counts as a success.
    if (checked.isEmpty())
        return true;

    QMap<int, QString> answers;
    const bool answered = queryVersions(selectors, &answers);
    if (m_stopRequested)
        return fail(QStringLiteral("version check"), QStringLiteral("the run was stopped"), false);
    for (const UpgradeFileItem &item : checked) {
        // The current card and part are set to this item before any failure is recorded for it.
        m_cardType = item.cardType;
        m_partType = item.partType;
        const int selector = FirmwareVersion::selectorOfPart(item.partType);
        if (!answers.contains(selector)) {
            // A selector lacks an answer only when queryVersions reported that not every selector
            // was answered.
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
        // Only the first version mismatch recorded for the failing part fills in the reported and
        // expected versions.
        if (m_failure.expectedVersion.isEmpty() && m_failure.partType == item.partType) {
            m_failure.reportedVersion = reported;
            m_failure.expectedVersion = item.packageVersion;
        }
    }
    return !m_wrongVersion;
}

// Empties m_versionAnswers, then runs up to two rounds. Each round requests only the selectors
// still unanswered and waits until all are answered, a stop is requested, or VersionAnswerWaitMs
// passes. For selectors {1, 3} with only 1 answered in round one, round two sends only 3. Returns
// true only when every selector has an answer. answers receives whatever arrived.
bool ControllerFirewareUpgrade::queryVersions(const QList<int> &selectors, QMap<int, QString> *answers)
{
    // Reads m_versionAnswers, so every caller holds m_wakeMutex while calling it.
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
            // A frame that cannot be sent is only logged. Its selector stays missing and is asked
            // again in the next round.
            if (!link || !link->sendData(ControllerFireware::versionRequest(quint8(ask.at(i)))))
                qWarning().noquote() << QStringLiteral(
                                            "version check: the version request could not be sent on %1")
                                            .arg(currentPort());
        }
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(VersionAnswerWaitMs);
        std::unique_lock<std::mutex> lock(m_wakeMutex);
        // The predicate is tested again under m_wakeMutex each time m_wakeUp wakes the wait.
        m_wakeUp.wait_until(lock, deadline, [&] { return missing().isEmpty() || m_stopRequested; });
    }
    m_collectingVersions = false;
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    *answers = m_versionAnswers;
    const QList<int> left = missing();
    // Only the first missing selector is named in the warning.
    if (!left.isEmpty())
        qWarning().noquote() << QStringLiteral("version check: no answer for selector %1 from %2")
                                    .arg(left.first())
                                    .arg(currentPort());
    return left.isEmpty();
}
