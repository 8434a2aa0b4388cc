#pragma once

#include "platform/porthold.h"
#include "systemcomm/unpackgepara.h"
#include "systemcontrol/commontype.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class SyncDataDecoder;
class SyncISPDataDecoder;

// The working part of SerialportController: port, line settings, read and send threads,
// decoders and the relays to ResultModel.
//
// Threads: the object lives in the thread that built it (the GUI thread), where the
// relays run. Opening, closing and the handshake wait run on the caller of the public
// operations. The read thread runs the I/O service: read completions and the hand-over
// of chunks to the decoder of the current mode. The send thread writes queued frames.
// The serial handle is touched only under m_portMutex (open, close, write, arming a
// read); mode and opened flag are atomics read by every thread.
class SerialportControllerPrivate : public QObject
{
    Q_OBJECT
public:
    static constexpr int kReadBufferSize = 16384;
    static constexpr int kWaitLimitMs = 5001;
    // A frame that cannot be written within this time is given up (a stalled device).
    static constexpr int kWriteLimitMs = 2000;

    SerialportControllerPrivate();
    ~SerialportControllerPrivate() override;

    bool connectNormal(bool handshake);
    bool openBootloader();
    bool openPort(const std::string &portName);
    void closePort();
    // Synchronous write of the whole frame within kWriteLimitMs, outside the handle lock:
    // 0 on success, non-zero otherwise (also when the port is closed meanwhile).
    int writeData(const QByteArray &frame);
    // Waits for the queue to drain, then writes on the caller's thread; true when written.
    bool writeNow(const QByteArray &bytes);
    // Drops what was received and not yet decoded: the system's input queue and the
    // decoders' pending bytes. The next reply is only what arrives from now on.
    void discardInput();
    void setBootloaderDataReplies(bool on);
    void setBootloaderReplySink(std::function<void(const QByteArray &)> sink);
    bool queueFrame(const QByteArray &frame);
    bool flush(int timeoutMs);
    static QByteArray handshakeFrame();

    void setNormalSettings();
    void setPortName(const std::string &name);
    std::string portName() const;
    // Why the last open failed (empty after a successful one).
    QString openError() const;

    // Process-wide hook for ports that stay silent through the handshake.
    static void setSilentPortHandler(std::function<void(const QString &)> handler);

    // Serialises the public open, close and mode operations of the link (recursive: the
    // silent-port hook may switch this link's mode from inside the handshake).
    std::recursive_mutex m_operationMutex;
    std::atomic<int> m_mode{2};
    std::atomic<bool> m_handshakeOk{false};
    std::atomic<bool> m_opened{false};
    // The port is open and its handshake sent, no identified reply yet: the only state in
    // which a handshake reply links the port.
    std::atomic<bool> m_awaitingHandshake{false};
    // The last open failed because another program holds the port.
    std::atomic<bool> m_portBusy{false};

public slots:
    void onPraseData(CommonType::ST_CmdType type, QByteArray data);
    void onPraseEMBData(CommonType::ST_CmdType type, UnPackgePara para);

private:
    struct Io; // the boost.asio objects, kept out of this header

    void readThreadLoop();
    void sendThreadLoop();
    void sendBatch();
    bool startThreads();
    // Arms the next asynchronous read of the open handle; false when it could not start.
    bool startRead(quint64 generation);
    void onReadCompleted(quint64 generation, bool failed, std::size_t count);
    // Cancels and closes the handle; m_portMutex held.
    void closeHandleLocked();
    // Opens portName exclusively into m_io->serial, retrying while another program holds
    // it, for up to kWaitLimitMs; m_portMutex held.
    bool openHandleLocked(const std::string &portName);

    void setOpenError(const QString &error);

    mutable std::mutex m_nameMutex;
    std::string m_portName; // under m_nameMutex
    QString m_openError;    // under m_nameMutex
    quint32 m_baudRate = 0;
    int m_characterSize = 8;
    quint8 m_parity = 0;
    quint8 m_stopBits = 0;

    std::unique_ptr<SyncDataDecoder> m_embDecoder;
    std::unique_ptr<SyncISPDataDecoder> m_ispDecoder;

    // Standard primitives rather than Qt's, so that the thread sanitizer sees the locking.
    std::mutex m_sendMutex;
    std::condition_variable m_sendCondition;
    QList<QByteArray> m_sendList;
    // Frames queued, frames the send thread has finished with, and how many of those
    // were not written; all under m_sendMutex. m_sentCondition wakes flush().
    quint64 m_framesQueued = 0;
    quint64 m_framesDone = 0;
    quint64 m_framesFailed = 0;
    std::condition_variable m_sentCondition;

    // Held for the whole of one write, so that the send thread's frames and the direct
    // writes never interleave on the line.
    std::mutex m_writeMutex;

    std::mutex m_portMutex;
    // Counts opens; a read completion of an earlier open neither re-arms nor marks the
    // current one broken.
    // Changed under m_portMutex; read without it by a write waiting for the device, which
    // must notice a close while the opener holds the lock.
    std::atomic<quint64> m_generation{0};
    std::unique_ptr<Io> m_io;
    // This link's claim on its port (PortHold), taken before the first open and kept across
    // every close and reopen until the link turns to another port or is destroyed; under
    // m_portMutex.
    PortHold m_hold;

    // Where bootloader-mode chunks go instead of the decoder, when set. Called by the read
    // thread under m_sinkMutex (never under m_portMutex); set by any thread.
    std::mutex m_sinkMutex;
    std::function<void(const QByteArray &)> m_replySink;
    std::atomic<bool> m_replySinkSet{false};

    std::atomic<bool> m_readStop{false};
    std::thread m_readThread;
    std::thread m_sendThread;
    QList<QByteArray> m_sendBatch;
    std::atomic<bool> m_sendStop{false};
};
