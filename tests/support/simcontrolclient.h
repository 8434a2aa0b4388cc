/*
 * A Unix stream socket client for kestrel-sim's control path. Each request is written whole, and
 * the reply is read one byte at a time until a newline. modeAfter uses exchange and parses the
 * reply as a board mode. A failed connect closes the socket and leaves the descriptor at -1, which
 * connected() reports, so tests assert it before exchanging.
 */
#pragma once
// The tests' client of kestrel-sim's adapter control socket.
#include "platform/sim/simadapterprotocol.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace SimTesting {

// Line based: one request, one reply line.
class ControlClient
{
public:
    explicit ControlClient(const QString &path)
    {
        m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // qstrncpy copies at most sizeof sun_path minus one characters and always NUL-terminates.
        qstrncpy(address.sun_path, name.constData(), sizeof address.sun_path);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~ControlClient()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    bool connected() const { return m_fd >= 0; }

    QByteArray exchange(const QByteArray &request)
    {
        if (::write(m_fd, request.constData(), size_t(request.size())) != request.size()) {
            return "<write failed>";
        }
        QByteArray reply;
        while (!reply.endsWith('\n')) {
            pollfd fd = {m_fd, POLLIN, 0};
            char byte = 0;
            // Each byte gets its own 3000 ms wait. A timeout, error or closed peer returns what
            // arrived so far, followed by "<no reply>".
            if (poll(&fd, 1, 3000) <= 0 || ::read(m_fd, &byte, 1) != 1) {
                return reply + "<no reply>";
            }
            reply += byte;
        }
        return reply;
    }

    // The board's mode after a request, or a failure with the reply text.
    ::testing::AssertionResult modeAfter(const QByteArray &request, SimAdapterProtocol::BoardMode expected)
    {
        const QByteArray reply = exchange(request);
        // Seeded so the mode is defined even when parsing fails; success also needs parseModeReply
        // to return true.
        SimAdapterProtocol::BoardMode mode = SimAdapterProtocol::BoardMode::Reset;
        if (SimAdapterProtocol::parseModeReply(reply, &mode) && mode == expected) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << request.trimmed().constData() << " -> " << reply.constData();
    }

private:
    int m_fd = -1;
};

} // namespace SimTesting
