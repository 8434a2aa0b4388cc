// The bootloader path of an upgrade: the adapter's switch into boot mode, synchronisation,
// erase, write and read-back verify, the way back to the firmware; the preparation of an
// adapter; and boards found waiting in their bootloader.
#include "systemcontrol/controllerfirewareupgrade.h"

#include "common/appfolders.h"
#include "datamodel/cardcatalogue.h"
#include "datamodel/controldatamodel.h"
#include "datamodel/firewaremodel.h"
#include "package/imagedecryptor.h"
#include "systemcomm/boardidentity.h"
#include "systemcomm/decoderflags.h"
#include "systemcomm/linkregistry.h"
#include "systemcomm/serialportcontroller.h"
#include "systemcontrol/bootloaderimage.h"
#include "systemcontrol/configuredadapter.h"
#include "systemcontrol/controllerfirewareupgradeprivate.h"
#include "systemcontrol/resultmodel.h"

#include <QDebug>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace {

constexpr int AdapterCloseDelayMs = 1000;
constexpr int CardCapture = 12;

// Card types the bootloader path accepts; the first three use the plain Erase command.
constexpr int FirstBootloaderCard = 10;
constexpr int LastPlainEraseCard = 12;

// Bootloader-mode replies.
constexpr char BootloaderAck = 0x79;
constexpr char BootloaderNack = 0x1F;
constexpr int ProbeAnswerLimitMs = 10000;
constexpr int ProbeAnswerPollMs = 20;
constexpr int ProbeSendSettleMs = 10;

// An FT232R hands bytes over at least every 16 ms (its latency timer) while they come.
constexpr int ProbeQuietMs = 100;
constexpr int ProbeAnswerEndLimitMs = 1000;

// A bootloader answers the synchronisation byte within milliseconds of its start.
constexpr int ProbeRecheckLimitMs = 1000;

} // namespace

using namespace FirewareUpgradePrivate;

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
    if (!m_itemLink || !m_itemLink->switchMode(modeOf(LinkMode::Bootloader), false)) {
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
    if (!m_itemLink->switchMode(modeOf(LinkMode::Linked), false)) {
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
    const std::unique_ptr<Adapter> adapter = ConfiguredAdapter::create(port, &error);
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
    const std::unique_ptr<Adapter> adapter = ConfiguredAdapter::create(portName, &error);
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
    if (!link->switchMode(modeOf(LinkMode::Bootloader), false)) {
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
    if (!link->switchMode(modeOf(LinkMode::Linked), false))
        return false;
    m_probeRestarted = true;
    return true;
}

bool ControllerFirewareUpgrade::bootloaderStillAnswers(const std::shared_ptr<SerialportController> &link)
{
    // Asked in bootloader mode: a board that runs its firmware takes the one byte at the
    // wrong rate as line noise, and no device-link frame reaches a board that did not.
    if (!link->switchMode(modeOf(LinkMode::Bootloader), false))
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
    if (!link || !link->switchMode(modeOf(LinkMode::Linked), false)) {
        qDebug() << "Open COM Normal Failed!";
        resFlag = -1;
    }
}
