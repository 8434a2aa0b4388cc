/*
 * Implements the simulator adapter on Linux over Unix domain stream sockets, one short-lived
 * connection per request. exchangeOn opens a non-blocking connection, sends one request line and
 * reads one reply line, all under a single deadline; SocketFd closes the connection on every
 * return path. switchBootMode and prepare first call resolveSocket, which sets m_socketPath, and
 * then read the stored marker before anything else is sent. exchange, failure and describe read
 * m_socketPath and fall back to the first path while it is empty. applyPattern sends one CBUS
 * pattern and compares the mode the simulator reports with the one expectedMode derives from that
 * pattern.
 */
#include "platform/sim/simadapter.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using SimAdapterProtocol::BoardMode;

namespace {

// Closes the connection however a request ends.
class SocketFd
{
public:
    SocketFd() = default;
    ~SocketFd()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    SocketFd(const SocketFd &) = delete;
    SocketFd &operator=(const SocketFd &) = delete;
    void reset(int fd) { m_fd = fd; }
    int get() const { return m_fd; }

private:
    int m_fd = -1;
};

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Clamped to zero because poll treats a negative time-out as waiting forever; an expired deadline
// then makes poll return at once.
int remainingMs(const QDeadlineTimer &deadline)
{
    return int(qMax<qint64>(0, deadline.remainingTime()));
}

// A non-blocking connect: a listener whose backlog is full answers EAGAIN, which is
// retried until the deadline instead of blocking without end.
bool connectSocket(SocketFd *socketFd, const QByteArray &path, const QDeadlineTimer &deadline,
                   QString *reason)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The address was zero-filled, so the path must leave room for a terminating zero byte. With a
    // 108-byte sun_path, as on Linux, at most 107 bytes fit.
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path) {
        *reason = path.isEmpty()
                      ? QStringLiteral("no socket path given")
                      : QStringLiteral("path longer than %1 bytes").arg(sizeof address.sun_path - 1);
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    // SOCK_NONBLOCK makes connect report EINPROGRESS or EAGAIN instead of blocking. SOCK_CLOEXEC
    // keeps the descriptor out of any child process.
    socketFd->reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socketFd->get() < 0) {
        *reason = QStringLiteral("cannot create a socket (%1)").arg(systemError(errno));
        return false;
    }
    for (;;) {
        if (::connect(socketFd->get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
            return true;
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        // The connection is still pending: once the socket becomes writable, SO_ERROR holds the
        // outcome of the connect.
        if (error == EINPROGRESS) {
            pollfd fd = {socketFd->get(), POLLOUT, 0};
            int soError = 0;
            socklen_t length = sizeof soError;
            if (::poll(&fd, 1, remainingMs(deadline)) <= 0) {
                *reason = QStringLiteral("connect timed out");
                return false;
            }
            if (::getsockopt(socketFd->get(), SOL_SOCKET, SO_ERROR, &soError, &length) != 0 || soError != 0) {
                *reason = QStringLiteral("cannot connect (%1)").arg(systemError(soError ? soError : errno));
                return false;
            }
            return true;
        }
        // Retried every 20 ms while time remains, so the default 2000 ms time-out allows roughly
        // 100 attempts.
        if (error == EAGAIN && !deadline.hasExpired()) {
            QThread::msleep(20);
            continue;
        }
        *reason = error == EAGAIN ? QStringLiteral("connect timed out (the simulator accepts no connection)")
                                  : QStringLiteral("cannot connect (%1)").arg(systemError(error));
        return false;
    }
}

bool sendAll(int fd, const QByteArray &bytes, const QDeadlineTimer &deadline, QString *reason)
{
    qsizetype sent = 0;
    // send may accept only part of the buffer, so the loop resumes from the offset already sent.
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL: a simulator that went away is an error here, not a SIGPIPE.
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // The non-blocking socket's send buffer is full. The loop waits for room for whatever time
        // the deadline has left.
        if (n < 0 && errno == EAGAIN) {
            pollfd pfd = {fd, POLLOUT, 0};
            if (::poll(&pfd, 1, remainingMs(deadline)) > 0) {
                continue;
            }
            *reason = QStringLiteral("send timed out");
            return false;
        }
        *reason = QStringLiteral("cannot send (%1)").arg(systemError(errno));
        return false;
    }
    return true;
}

// Reads up to and including the line end. The connection carries one reply per
// request, so nothing after the line is lost.
bool receiveLine(int fd, QByteArray *line, const QDeadlineTimer &deadline, QString *reason)
{
    line->clear();
    // Reads in chunks of up to 256 bytes until the buffer ends with the line end.
    while (!line->endsWith(SimAdapterProtocol::kLineEnd)) {
        // Checked before each read, so the buffer can grow to kMaxLineLength plus one chunk before
        // it is refused.
        if (line->size() > SimAdapterProtocol::kMaxLineLength) {
            *reason = QStringLiteral("reply line too long");
            return false;
        }
        pollfd pfd = {fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            *reason = ready == 0 ? QStringLiteral("no reply in time") : systemError(errno);
            return false;
        }
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            line->append(buffer, int(n));
        } else if (n == 0) {
            *reason = QStringLiteral("connection closed before a reply");
            return false;
        } else if (errno != EINTR && errno != EAGAIN) {
            *reason = QStringLiteral("cannot read (%1)").arg(systemError(errno));
            return false;
        }
    }
    return true;
}

// The board state a pattern leads to, when reset was held before it: reset held while
// CBUS3 is a low output; otherwise running, in the bootloader when CBUS2 is a high output.
BoardMode expectedMode(quint8 pattern)
{
    using namespace SimAdapterProtocol;
    // Worked examples: 0xC4 makes CBUS3 and CBUS2 outputs with CBUS3 low, giving Reset. 0xCC
    // releases reset with BOOT0 high, giving Bootloader. 0xC8 gives Normal. 0x00 leaves every pin
    // an input, which also gives Normal.
    const quint8 outputs = quint8(pattern >> kDirectionShift);
    const bool resetHeld = (outputs & kResetPin) && !(pattern & kResetPin);
    if (resetHeld) {
        return BoardMode::Reset;
    }
    return ((outputs & kBoot0Pin) && (pattern & kBoot0Pin)) ? BoardMode::Bootloader : BoardMode::Normal;
}

// A port goes by its device path or a symlink to it: compared by what they resolve to.
bool samePort(const QString &a, const QString &b)
{
    // canonicalFilePath is empty for a path that does not exist, so two missing paths match only
    // when their strings are equal.
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    return a == b || (!ca.isEmpty() && ca == cb);
}

} // namespace

// m_socketPath stays empty until resolveSocket finds the socket that serves portName.
SimAdapter::SimAdapter(const QStringList &socketPaths, const QString &portName,
                       std::chrono::milliseconds stepWait, std::chrono::milliseconds ioTimeout,
                       const QByteArray &marker)
    : Adapter(portName, stepWait), m_socketPaths(socketPaths), m_ioTimeout(ioTimeout), m_marker(marker)
{
}

// An empty port name makes resolveSocket take this path without sending "PORT?".
SimAdapter::SimAdapter(const QString &socketPath, std::chrono::milliseconds stepWait,
                       std::chrono::milliseconds ioTimeout, const QByteArray &marker)
    : Adapter(QString(), stepWait), m_socketPaths{socketPath}, m_socketPath(socketPath),
      m_ioTimeout(ioTimeout), m_marker(marker)
{
}

// Asks again on every call, so a simulator restarted in between is found again. The first socket
// listing the port wins. Errors from other sockets are reported only when no socket matches.
bool SimAdapter::resolveSocket(QString *error)
{
    if (portName().isEmpty()) {
        // value(0) yields an empty string for an empty list, and connectSocket then fails with "no
        // socket path given".
        m_socketPath = m_socketPaths.value(0);
        return true;
    }
    QStringList reasons;
    for (const QString &socket : qAsConst(m_socketPaths)) {
        QByteArray reply;
        QString reason;
        QByteArray parseReason;
        QList<QByteArray> paths;
        // Sent through exchangeOn directly, because exchange would use m_socketPath, which is not
        // known yet.
        if (!exchangeOn(socket, SimAdapterProtocol::portRequest(), &reply, &reason)) {
            reasons.append(reason);
            continue;
        }
        if (!SimAdapterProtocol::parsePortReply(reply, &paths, &parseReason)) {
            reasons.append(
                QStringLiteral("adapter control socket %1: %2").arg(socket, QString::fromUtf8(parseReason)));
            continue;
        }
        for (const QByteArray &path : qAsConst(paths)) {
            if (samePort(QFile::decodeName(path), portName())) {
                m_socketPath = socket;
                return true;
            }
        }
    }
    // Cleared so that later requests fall back to the first path rather than a socket that no
    // longer serves the port.
    m_socketPath.clear();
    *error = QStringLiteral("no simulator adapter serves %1 (sockets: %2)")
                 .arg(portName(), m_socketPaths.join(QStringLiteral(", ")));
    if (!reasons.isEmpty())
        *error += QStringLiteral("; ") + reasons.join(QStringLiteral("; "));
    return false;
}

bool SimAdapter::storedMarker(QByteArray *marker, QString *error) const
{
    QByteArray reply;
    QByteArray reason;
    const QByteArray line = SimAdapterProtocol::preparedRequest();
    if (!exchange(line, &reply, error)) {
        return false;
    }
    if (!SimAdapterProtocol::parsePreparedReply(reply, marker, &reason)) {
        *error = refusal(line, reason);
        return false;
    }
    return true;
}

AdapterResult SimAdapter::switchBootMode(bool enter)
{
    QString error;
    if (!resolveSocket(&error)) {
        return AdapterResult::failure(error);
    }
    qDebug().noquote() << "sim adapter:" << (enter ? "enter" : "leave") << "bootloader through"
                       << m_socketPath;
    QByteArray marker;
    if (!storedMarker(&marker, &error)) {
        return AdapterResult::failure(error);
    }
    // A mismatch refuses before any CBUS pattern is sent, with the distinct kAdapterNotPrepared
    // code.
    if (!AdapterMarker::matches(marker, m_marker)) {
        // Never prepared here on the way: that needs the operator's explicit request.
        return AdapterResult::failure(
            failure(QStringLiteral("adapter not prepared (EEPROM marker \"%1\", expected \"%2\")")
                        .arg(QString::fromLatin1(marker), QString::fromLatin1(m_marker))),
            AdapterResult::kAdapterNotPrepared);
    }
    return runPinSequence(enter);
}

AdapterResult SimAdapter::prepare()
{
    QString error;
    if (!resolveSocket(&error)) {
        return AdapterResult::failure(error);
    }
    QByteArray marker;
    if (!storedMarker(&marker, &error)) {
        return AdapterResult::failure(error);
    }
    // An adapter that already carries this marker is left untouched and reported as success.
    if (AdapterMarker::matches(marker, m_marker)) {
        qDebug().noquote() << "sim adapter: already prepared with marker" << m_marker;
        return AdapterResult::success();
    }
    qDebug().noquote() << "sim adapter: preparing it with marker" << m_marker;
    const QByteArray line = SimAdapterProtocol::prepareRequest(m_marker);
    QByteArray reply;
    QByteArray reason;
    if (!exchange(line, &reply, &error)) {
        return AdapterResult::failure(error);
    }
    if (!SimAdapterProtocol::parsePreparedReply(reply, &marker, &reason)) {
        return AdapterResult::failure(refusal(line, reason));
    }
    // The reply names the marker now stored; anything but an exact match with m_marker is treated
    // as a refusal.
    if (marker != m_marker) {
        return AdapterResult::failure(refusal(line, QByteArrayLiteral("the adapter stores marker \"") +
                                                        marker + "\", not \"" + m_marker + "\""));
    }
    qDebug("Please Replug Device,then Reopen this exe\n");
    // Returned through the failure path with kAdapterPrepared, because the CBUS pins keep their
    // old function until the adapter enumerates again.
    return AdapterResult::failure(failure(QStringLiteral("EEPROM prepared; the adapter must be replugged")),
                                  AdapterResult::kAdapterPrepared);
}

QString SimAdapter::describe() const
{
    // Before resolution, every candidate socket is listed.
    const QString socket = m_socketPath.isEmpty() ? m_socketPaths.join(QStringLiteral(", ")) : m_socketPath;
    if (portName().isEmpty())
        return QStringLiteral("simulator adapter at %1").arg(socket);
    return QStringLiteral("simulator adapter of %1 at %2").arg(portName(), socket);
}

// Does not resolve the socket: it uses the one found by the last switchBootMode or prepare, or
// else the first path.
bool SimAdapter::queryMode(BoardMode *mode, QString *error) const
{
    return request(SimAdapterProtocol::modeRequest(), mode, error);
}

bool SimAdapter::queryPrepared(bool *prepared, QString *error) const
{
    QByteArray marker;
    if (!storedMarker(&marker, error))
        return false;
    *prepared = AdapterMarker::matches(marker, m_marker);
    return true;
}

bool SimAdapter::applyPattern(quint8 pattern, QString *error)
{
    // Only a placeholder; request overwrites it whenever it returns true.
    BoardMode mode = BoardMode::Reset;
    if (!request(SimAdapterProtocol::cbusRequest(pattern), &mode, error)) {
        return false;
    }
    const BoardMode expected = expectedMode(pattern);
    // For example, an "OK normal" reply to pattern 0xC4 fails here, since that pattern holds
    // reset.
    if (mode != expected) {
        *error = failure(QStringLiteral("the board is in %1 mode after pattern 0x%2, expected %3")
                             .arg(QLatin1String(SimAdapterProtocol::modeName(mode)))
                             .arg(pattern, 2, 16, QLatin1Char('0'))
                             .arg(QLatin1String(SimAdapterProtocol::modeName(expected))));
        return false;
    }
    return true;
}

bool SimAdapter::exchange(const QByteArray &line, QByteArray *reply, QString *error) const
{
    return exchangeOn(m_socketPath.isEmpty() ? m_socketPaths.value(0) : m_socketPath, line, reply, error);
}

bool SimAdapter::exchangeOn(const QString &socketPath, const QByteArray &line, QByteArray *reply,
                            QString *error) const
{
    // One deadline spans the connect, the send and the receive, so the whole exchange takes at
    // most m_ioTimeout, not that long per step.
    const QDeadlineTimer deadline(m_ioTimeout.count());
    // Closes the connection when the function returns, whether the exchange succeeded or failed.
    SocketFd socketFd;
    QString reason;
    const auto fail = [&](const QString &text) {
        *error = QStringLiteral("adapter control socket %1: %2").arg(socketPath, text);
        return false;
    };
    if (!connectSocket(&socketFd, QFile::encodeName(socketPath), deadline, &reason)) {
        return fail(reason);
    }
    // Short-circuit order: the reply is awaited only after the whole request was sent.
    if (!sendAll(socketFd.get(), line, deadline, &reason) ||
        !receiveLine(socketFd.get(), reply, deadline, &reason)) {
        return fail(QStringLiteral("request \"%1\": %2").arg(QString::fromLatin1(line.trimmed()), reason));
    }
    return true;
}

bool SimAdapter::request(const QByteArray &line, BoardMode *mode, QString *error) const
{
    QByteArray reply;
    QByteArray reason;
    if (!exchange(line, &reply, error)) {
        return false;
    }
    // reason holds the peer's "ERR" text or the unparsed line, wrapped with the request it
    // answers.
    if (!SimAdapterProtocol::parseModeReply(reply, mode, &reason)) {
        *error = refusal(line, reason);
        return false;
    }
    return true;
}

QString SimAdapter::failure(const QString &reason) const
{
    // Uses the same prefix as exchangeOn's errors, so protocol refusals and transport errors name
    // the socket in the same way.
    return QStringLiteral("adapter control socket %1: %2")
        .arg(m_socketPath.isEmpty() ? m_socketPaths.value(0) : m_socketPath, reason);
}

QString SimAdapter::refusal(const QByteArray &line, const QByteArray &reason) const
{
    return failure(QStringLiteral("request \"%1\": %2")
                       .arg(QString::fromLatin1(line.trimmed()), QString::fromUtf8(reason)));
}
