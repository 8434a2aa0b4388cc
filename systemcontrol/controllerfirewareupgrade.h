#pragma once

#include "datamodel/upgradefileitem.h"
#include "systemcontrol/icontrolbase.h"
#include "systemcontrol/stm32bootloaderclient.h"

#include <QList>
#include <QMap>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Firmware upgrade (registry key 6): runs the upgrade plan of ControlDataModel on a
// worker thread of its own, one image after the other, and reports progress and the
// outcome through ResultModel. An image goes to the device over the normal link as a
// start command and numbered blocks, each acknowledged by the device; an MCU image
// goes through the board's serial bootloader. After the plan the equipment is restarted
// through the USB-serial adapter and the port reopened.
//
// Threads: the object lives in the GUI thread, which starts runs, receives the
// acknowledgements (slots) and destroys it. The worker thread runs the whole plan,
// including every sleep. The two only share the atomics below; the worker sleeps on
// m_wakeUp, which every change of them notifies. The stop request and the board's state
// are process-wide lock-free atomics (a signal handler raises the one and reads the
// other); every wait of the worker and of the probe looks at them at least every 50 ms.
class ControllerFirewareUpgrade : public IControlBase
{
    Q_OBJECT
public:
    static constexpr int Kind = 6;
    // Largest image slice of one block; the block payload adds a 4-byte block number.
    static constexpr int BlockDataSize = 2048;
    static constexpr int BlockAckTimeoutMs = 5000;
    // Command entry codes: 0 starts the plan; CodePrepareAdapter programs the EEPROM of the
    // adapter behind the port given as text, on the operator's explicit request.
    static constexpr int CodeStartPlan = 0;
    static constexpr int CodePrepareAdapter = 1;
    // The run's fixed waits: after the start command, after the erase, for a board's restart
    // out of its bootloader, and for the equipment's restart at the end (before and after
    // the port is reopened).
    static constexpr int StartCommandSettleMs = 1000;
    static constexpr int EraseSettleMs = 2000;
    static constexpr int BootloaderRestartMs = 10000;
    static constexpr int RestartDelayMs = 3000;
    static constexpr int ReopenDelayMs = 1000;
    // Whether an image of (cardType, partType) goes through the board's serial bootloader
    // rather than over the device link.
    static bool viaBootloader(int cardType, int partType);
    // After a restart: how long the board has to answer the version requests, twice (the
    // requests go out again once when an answer is missing).
    static constexpr int VersionAnswerWaitMs = 3000;

    explicit ControllerFirewareUpgrade(const LinkMap &links, QObject *parent = nullptr);
    ~ControllerFirewareUpgrade() override;

    // How an image of `length` bytes is cut into blocks, and the progress value reported
    // before each block is sent. The last block reports 98, or 50 for an IC3 image.
    struct Block
    {
        quint32 number = 0;
        int offset = 0;
        int length = 0;
        int progress = 0;
        bool last = false;
    };
    static QList<Block> planBlocks(int length, int partType);

    // A plan is being run.
    bool isUpdating() const { return m_is_updating_running.load(); }

    // What the board of the current or last run is doing, as far as this program made it.
    enum class BoardState
    {
        Firmware,          // runs its firmware; nothing of the bootloader path touched its flash
        BootloaderWhole,   // held in its bootloader; its flash is as it was
        BootloaderErasing, // held in its bootloader; its flash is being erased or written
        Rewritten          // its flash was written whole and it was restarted into it
    };
    // Process-wide and lock-free: a signal handler may read it.
    static BoardState boardState();

    // Asks the run (or the probe) to stop at its next safe point: between device-link
    // blocks, before the erase, or once a started write is complete and the board is out of
    // its bootloader. A board held in its bootloader with its flash whole is restarted
    // into its firmware first. Only a lock-free store: safe in a signal handler, any thread.
    static void raiseStop();
    static bool stopRaised();
    // The last run ended because a stop was asked for (its failure says where).
    bool stoppedOnRequest() const { return m_stoppedOnRequest.load(); }
    // The last probe of a silent port found a bootloader and restarted the board into its
    // firmware: the port may answer a handshake now.
    bool probeRestartedBoard() const { return m_probeRestarted.load(); }
    // A board the last probe found in its bootloader and that stayed there when restarted:
    // it has no firmware to start (its flash was left half written). Its link is closed;
    // its MCU can only be written through the bootloader. cardType from the board's
    // identification: the capture card, the backplane, or (no identification) the output
    // unit. Empty portName: the last probe found no such board. Any thread.
    struct BoardWithoutFirmware
    {
        QString portName;
        int cardType = 0;
    };
    BoardWithoutFirmware boardWithoutFirmware() const;

    // Whether an adapter found unprepared during a probe or a run may be prepared on the
    // spot: only when the operator asked for it for this run (kestrel-cli
    // --prepare-adapter). Off by default; process-wide.
    static void setAdapterPreparationAllowed(bool allowed);
    static bool adapterPreparationAllowed();

    // Programs the EEPROM of the adapter behind portName (the operator agreed to it) and
    // reports the outcome as result code 7: true when the EEPROM carries the marker now
    // (the adapter must be replugged), false with the reason in message. Refused while a
    // plan runs. Blocks the caller for the adapter steps (a few seconds).
    bool prepareAdapter(const QString &portName);
    // Why the last run failed: the step (with the part, and the block when there is one)
    // and what happened, and the card type and part type of the image it failed on
    // (partType -1 when the failure was no part's, as the equipment's restart). Empty
    // after a run that succeeded. Any thread.
    struct Failure
    {
        QString step;
        QString message;
        int cardType = 0;
        int partType = -1;
        // A part that restarted with another version: what it reported and what the
        // package names. Empty for any other failure.
        QString reportedVersion;
        QString expectedVersion;
    };
    Failure lastFailure() const;
    // Whether the last run read each image of its plan back (in plan order): Verified when
    // the flash matched, NotVerified when it differed or the bootloader refused to read
    // (read protection), NotApplicable for an image of the device link, a run without the
    // check, or an image the run did not reach. Any thread.
    enum class Verified
    {
        NotApplicable,
        Yes,
        No
    };
    QList<Verified> lastVerification() const;

public slots:
    void readDeviceData(int code, QString text) override;
    void writeDeviceData(int code, QString text) override;
    // Bootloader probe of a silent port (text = port name).
    void readDeviceInfo(int code, const QString &text) override;
    // Starts the plan stored in ControlDataModel unless one is running.
    void writeDeviceInfo(int code, const QString &text) override;

    void slot_ResultModelChanged(CommonType::ST_CmdType type, QByteArray contents);
    void slot_EMBResultModelChanged(CommonType::ST_CmdType type, UnPackgePara para);
    // ResultModel::signal_controlISP: switches the board into or out of its bootloader,
    // waits 10 s (asleep on another thread, such as the window's call queue; in a local
    // event loop on the object's own thread), reopens the port in normal mode. resFlag
    // gets -2 when the adapter had to be prepared, -1 when the port did not reopen.
    void slot_controlISP(bool open, int &resFlag);

    // Looks for a board waiting in its bootloader behind a port that did not answer the
    // handshake: the board is switched into its bootloader, asked to synchronise and
    // to identify itself, and restarted into its firmware. Blocks the calling (GUI)
    // thread for the adapter steps and up to two 10-second waits.
    bool probeSilentPort(const QString &portName);

protected slots:
    void onReceiveData(CommonType::ST_CmdType type, QByteArray contents) override;
    void onReceiveEMBData(CommonType::ST_CmdType type, UnPackgePara para) override;

private:
    // Worker thread.
    void nextSendPackage();
    bool runItem(const UpgradeFileItem &item, int *errorCode);
    bool upgradeNormal(const UpgradeFileItem &item);
    bool upgradeEMBNormal(const QByteArray &data, const UpgradeFileItem &item);
    bool writeFileSpaceContent(const UpgradeFileItem &item, const QByteArray &data);
    bool upgradeByBootloader(const UpgradeFileItem &item, int *errorCode);
    // Worker or GUI thread: closes the link of the current port and drives the adapter
    // behind it. *errorCode gets the adapter's code (AdapterResult) on failure; the
    // adapter's description goes to *adapterName (may be null).
    bool controlAdapter(bool enter, int *errorCode, QString *adapterName = nullptr);
    // The link of a port whose board stays in its bootloader: closed, so that no
    // device-link frame reaches the bootloader.
    void closeBootloaderLink(const std::shared_ptr<SerialportController> &link);
    void sendNotPreparedMessage(const QString &portName, const QString &adapterName);
    void sendRestartFailedMessage(const QString &reason);
    void sendNotVerifiedMessage(const QStringList &parts);
    // Bootloader path, after the write: reads the program back; false with the failure
    // noted on a differing byte or a read that failed. A bootloader that refuses to read
    // leaves the item written but not verified (true).
    bool verifyBootloaderWrite(Stm32BootloaderClient &bootloader, const QByteArray &program,
                               const std::function<void(int)> &progress);
    void setVerified(Verified verified);
    // Kind 13 chunks: tells the capture card from the backplane by its bootloader answer.
    void identifyBoard(const QString &portName, const QByteArray &bytes);
    // One chunk of a bootloader's answer: ends the wait the worker armed (ACK, NACK, or the
    // ACK and the data of a Read Memory). Called by the link's read thread while the item's
    // bootloader exchange runs, by the GUI thread's relay otherwise.
    void onBootloaderReply(const QByteArray &contents);
    // The probe's wait for any bootloader answer, polled every 20 ms for up to 10 s (or
    // limitMs).
    bool waitBootloaderAnswer(int limitMs = 10000);
    // After the probe restarted the board: whether its bootloader still answers (its
    // firmware did not start). Leaves the link in bootloader mode when it does.
    bool bootloaderStillAnswers(const std::shared_ptr<SerialportController> &link);
    // Notes and reports the board of portName as in its bootloader without a firmware:
    // the card record of the identified board says so, result BoardInBootloader goes out.
    void reportBoardWithoutFirmware(const QString &portName, int identifiedBoard);
    // Lets the rest of an answer that arrives in several reads come in before the link
    // closes: returns once no byte came for a short while (or after a bound).
    void waitBootloaderAnswerEnd();
    // The next bootloader reply was an ACK (true), a NACK or nothing (false); waits the
    // configured limit, but never less than floorMs.
    Stm32BootloaderClient::Reply waitBootloaderReply(int floorMs);
    // The item's port went away during the run (its line failed or was closed).
    bool lineLost() const;
    QString lineLostMessage(const QString &during) const;
    // Checks the decrypted bootloader image against the flash before anything is sent;
    // false with the failure noted.
    bool checkBootloaderImage(const UpgradeFileItem &item, const QByteArray &image);
    // Bootloader path, before the erase: the board goes back to its firmware (its flash is
    // whole) and the item ends as stopped.
    bool stopInBootloader(const QString &where, int *errorCode);
    // Worker thread: the item ends as stopped at `where`.
    bool failStopped(const QString &step, const QString &where);
    // Sleeps unless a stop is asked for (false then, at once) or the controller goes.
    bool sleepUnlessStopped(int ms);
    // False with the reason when the adapter or the reopening failed.
    bool restartEquipment(QString *reason);
    // Worker thread, after a restart: asks the board for its versions and compares what
    // each written part reports with the version the package names for it. Parts whose
    // image names no version are not checked (logged). False with the failure noted when a
    // part reports another version (m_wrongVersion set) or no answer came.
    bool checkRestartedVersions(const QList<UpgradeFileItem> &written);
    // Sends the version requests of the selectors (1, 2) not answered yet and waits for
    // their answers; twice at most, VersionAnswerWaitMs each. The answers received go to
    // *answers (selector -> version text). False when one is still missing.
    bool queryVersions(const QList<int> &selectors, QMap<int, QString> *answers);
    void sendWrongVersionMessage();
    // Sends a frame that the device acknowledges and waits for the acknowledgement.
    bool sendAndWait(const QByteArray &frame, int timeoutMs);
    // True once the awaited acknowledgement arrived; false when the run was stopped or
    // the time ran out. A timeout below 1 means the configured one.
    bool waitReceive(int timeoutMs);
    // Sleeps, but returns at once (false) when the controller is being destroyed.
    bool sleepFor(int ms);
    void reportProgress(int percent, const UpgradeFileItem &item);
    // Worker thread: notes why the run fails and logs it; returns false. The first cause
    // of a run counts: the callers that give up after it add nothing. ofPart: the failure
    // belongs to the image being worked on.
    bool fail(const QString &step, const QString &message, bool ofPart = true);
    // The item's file differs from what the package check accepted.
    bool failChangedImage(const UpgradeFileItem &item);
    QString partStep(const QString &what) const;
    void sendUpgradeMessage(bool ok);
    void sendRebootMessage();

    // Any thread: change a flag and wake the worker.
    void setWaitingReply(bool waiting);
    void setUpdating(bool running);

    std::atomic<bool> m_is_updating_running{false};
    std::atomic<bool> m_is_waiting_reply{false};
    std::atomic<int> m_progress{0};
    // Set only by the destructor: every sleep ends and the run skips the restart.
    std::atomic<bool> m_stopRequested{false};
    // The worker of the current or last run; m_workerActive is cleared when it ends, so
    // the next start joins the finished thread before it starts a new one.
    std::thread m_worker;
    std::atomic<bool> m_workerActive{false};
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeUp;

    std::atomic<bool> m_stoppedOnRequest{false};
    std::atomic<bool> m_probeRestarted{false};
    mutable std::mutex m_noFirmwareMutex;
    BoardWithoutFirmware m_noFirmware;
    // Worker thread: the port of the item was open when its wait began and is not now.
    bool m_lineLost = false;

    // A reply in bootloader mode was a NACK; read after the wait it ended.
    std::atomic<bool> m_replyRefused{false};
    // The error code of a refusal of the block in flight (0: none): set by the reply
    // handler (GUI thread), cleared before each block and read by the worker when the
    // block's wait runs out, so that the failure names the refusal.
    std::atomic<int> m_blockRefusal{0};

    // The port being worked on: the item's port during a run, the probed port during a
    // probe. Written and read by the worker and the GUI thread.
    QString currentPort() const;
    void setCurrentPort(const QString &portName);
    mutable std::mutex m_portMutex;
    QString m_portName;

    mutable std::mutex m_failureMutex;
    Failure m_failure;

    // Read-back of a bootloader Read Memory: the worker arms it (m_readWanted, the ACK and
    // the data bytes awaited; 0 for plain replies) and takes the bytes, the reply handler
    // (GUI thread) appends what arrives. Guarded by m_readMutex.
    std::mutex m_readMutex;
    QByteArray m_readBytes;
    int m_readWanted = 0;

    // Per plan item, what the read-back found; the worker writes, anyone reads.
    mutable std::mutex m_verifyMutex;
    QList<Verified> m_verified;

    // The run's plan says to read bootloader writes back; parts written but not verified.
    // Worker thread only.
    bool m_verify = true;
    QStringList m_notVerifiedParts;
    int m_itemIndex = 0;

    // The item being written; worker thread only.
    int m_cardType = 0;
    int m_partType = 0;
    bool m_fromCaptureTree = false;
    std::shared_ptr<SerialportController> m_itemLink;
    // The adapter description of the last adapter failure; worker thread only.
    QString m_failedAdapter;
    // The run failed because a part restarted with another version; worker thread only.
    bool m_wrongVersion = false;
    // Version answers of the restart check: collected (GUI thread, under m_wakeMutex)
    // only while m_collectingVersions is set by the worker.
    std::atomic<bool> m_collectingVersions{false};
    QMap<int, QString> m_versionAnswers;
};
