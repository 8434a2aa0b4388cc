#include "adaptercontrolserver.h"

#include "platform/sim/simadapterprotocol.h"
#include "simlog.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

AdapterControlServer::AdapterControlServer(Handler handler) : m_handler(std::move(handler)) {}

AdapterControlServer::~AdapterControlServer()
{
    close();
}

bool AdapterControlServer::listen(const QString &path, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (name.size() >= int(sizeof address.sun_path)) {
        *error = QStringLiteral("socket path too long: %1").arg(path);
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));

    struct stat info = {};
    if (lstat(name.constData(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            *error = QStringLiteral("%1 exists and is not a socket").arg(path);
            return false;
        }
        ::unlink(name.constData());
    }
    m_listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0 || bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listenFd, 4) != 0) {
        *error =
            QStringLiteral("control socket %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        if (m_listenFd >= 0) {
            ::close(m_listenFd);
            m_listenFd = -1;
        }
        return false;
    }
    m_path = path;
    return true;
}

void AdapterControlServer::close()
{
    for (auto &client : m_clients) {
        ::close(client.first);
    }
    m_clients.clear();
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
    }
    if (!m_path.isEmpty()) {
        ::unlink(QFile::encodeName(m_path).constData());
        m_path.clear();
    }
}

std::vector<int> AdapterControlServer::clientFds() const
{
    std::vector<int> fds;
    for (const auto &client : m_clients) {
        fds.push_back(client.first);
    }
    return fds;
}

void AdapterControlServer::acceptClient()
{
    const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            qCWarning(lcSim) << "control socket accept failed:" << std::strerror(errno);
        }
        return;
    }
    m_clients.emplace(fd, QByteArray());
    qCDebug(lcSim) << "control client connected";
}

void AdapterControlServer::readClient(int fd)
{
    auto client = m_clients.find(fd);
    if (client == m_clients.end()) {
        return;
    }
    char buffer[1024];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        dropClient(fd);
        return;
    }
    if (got < 0) {
        return;
    }
    QByteArray &pending = client->second;
    pending.append(buffer, int(got));
    // The replies to every line of this read go out together, in order: a client that sends
    // many requests at once gets them all, however its bytes were split into reads.
    QByteArray replies;
    int end;
    while ((end = pending.indexOf(SimAdapterProtocol::kLineEnd)) >= 0) {
        // The limit holds for every line, however the bytes were split into reads.
        if (end > SimAdapterProtocol::kMaxLineLength) {
            break;
        }
        QByteArray line = pending.left(end);
        pending.remove(0, end + 1);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        replies += m_handler(line);
    }
    end = pending.indexOf(SimAdapterProtocol::kLineEnd);
    const bool tooLong = (end < 0 ? pending.size() : end) > SimAdapterProtocol::kMaxLineLength;
    if (tooLong) {
        replies += SimAdapterProtocol::errorReply("line too long");
    }
    if (!sendAll(fd, replies)) {
        return;
    }
    if (tooLong) {
        dropClient(fd);
    }
}

bool AdapterControlServer::sendAll(int fd, const QByteArray &bytes)
{
    // Replies are a few bytes; a client that does not read them is dropped rather than
    // waited for.
    int offset = 0;
    while (offset < bytes.size()) {
        const ssize_t sent =
            send(fd, bytes.constData() + offset, size_t(bytes.size() - offset), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            qCWarning(lcSim) << "control client does not take its reply; dropping it";
            dropClient(fd);
            return false;
        }
        offset += int(sent);
    }
    return true;
}

void AdapterControlServer::dropClient(int fd)
{
    if (m_clients.erase(fd) > 0) {
        ::close(fd);
        qCDebug(lcSim) << "control client gone";
    }
}
