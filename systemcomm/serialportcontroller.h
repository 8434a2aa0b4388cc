#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class SerialportControllerPrivate;

// The link to one serial port of the chassis: opens it in normal mode (EMB frames,
// 1048576 baud 8N1) or bootloader mode (115200 8E1), greets the chassis with the
// handshake, queues frames for its send thread and relays decoded replies to ResultModel
// stamped with the port name. Replies are not matched to requests; waits belong to the
// controllers.
//
// Threads: the owner's thread (the GUI thread in the program) opens, closes and switches
// modes; sendData may be called from any thread; the relays run in the GUI thread.
class SerialportController : public QObject
{
    Q_OBJECT
public:
    // Sets the normal line settings and mode 2 (closed) and picks the first candidate port
    // of the program configuration, in text order, that can be opened right now.
    explicit SerialportController(QObject *parent = nullptr);
    // A link for a port the caller already chose: no port scan for a fallback name.
    explicit SerialportController(const QString &portName, QObject *parent = nullptr);
    ~SerialportController() override;

    void setPortName(const std::string &portName);
    std::string portName() const;

    // Mode 0 opens in normal mode (with the handshake when asked), 1 in bootloader mode;
    // any other mode is refused. An open link already in the mode is left as it is.
    bool switchMode(int mode, bool handshake);
    // Closes the port when open and opens it again in normal mode with the handshake.
    bool reconnect();
    // Queues a frame for the send thread; false, nothing queued, when the link is not open.
    bool sendData(const QByteArray &frame);
    // Writes the bytes on the caller's thread once the frames queued before them have left,
    // instead of handing them to the send thread: a request that waits for its answer
    // (a bootloader exchange) leaves one thread hop sooner. False when the link is not open,
    // a queued frame failed, or the bytes could not be written.
    bool writeNow(const QByteArray &bytes);
    // Waits until every frame queued so far has left the send thread; true when each was
    // written to the port, false when one failed or was dropped, or the time ran out.
    bool flush(int timeoutMs);
    // Writes the handshake frame at once, past the queue. Always true.
    bool sendHandshake();
    void close();
    bool isOpen() const;
    // 0 normal, 1 bootloader, 2 closed (also while a handshake is still unanswered).
    int mode() const;
    // This link's last handshake reply carried the device identifier.
    bool handshakeOk() const;
    // The last open failed because another program holds the port ("port busy").
    bool portBusy() const;
    // Why the last open failed, for the operator: "port busy: <port> is held by <command>
    // (PID <pid>)", "<path> is a regular file, not a serial port", ...; empty after a
    // successful open.
    QString openError() const;
    // Drops what was received and not yet decoded, so that the next reply is only what
    // arrives from now on (before a bootloader's synchronisation byte).
    void discardInput();
    // Bootloader mode: the answers from now on carry data (a read-back of the flash) and are
    // relayed as they come, never taken for a board's identification. Any thread; off again
    // at the next open or discardInput.
    void setBootloaderDataReplies(bool on);
    // Bootloader mode: every chunk received from now on goes to the sink, on the read thread
    // and in order, instead of through the bootloader decoder and the GUI thread's relay. A
    // worker that waits for each reply in turn (a bootloader write or read-back) thus wakes
    // one thread hop after the bytes arrive. An empty sink goes back to the relay. Any
    // thread; the sink must not call back into this link.
    using BootloaderReplySink = std::function<void(const QByteArray &chunk)>;
    void setBootloaderReplySink(BootloaderReplySink sink);

    // Called with the port name when a port stays silent through the handshake, so the
    // control core can hand it to the upgrade controller (a board may sit in its
    // bootloader). The device link knows nothing of controllers; without a handler
    // nothing is dispatched. Process-wide; called on the thread that ran the handshake.
    using SilentPortHandler = std::function<void(const QString &portName)>;
    static void setSilentPortHandler(SilentPortHandler handler);

private:
    std::unique_ptr<SerialportControllerPrivate> m_d;
};
