#pragma once
// A test fixture that runs kestrel-sim and talks to it over its pseudo-terminal, as the
// program's serial port does: requests built with the program's own frame builder,
// replies read with plain POSIX calls.
#include "simreplystream.h"
#include "support/testpaths.h"
#include "systemcomm/embcommands.h"
#include "systemcomm/embframe.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// termios2 for the line rate; termios.h is left out (it clashes with asm/termbits.h).
#include <algorithm>
#include <asm/termbits.h>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#ifdef KESTREL_HAS_SIM

namespace SimTesting {

// Options that keep the power-up log line off the line.
inline const QStringList kNoStartLine = {QStringLiteral("--log-line"), QString()};

inline QByteArray handshakeRequest()
{
    return buildEmbFrame(false, EmbCommand::Handshake, QByteArray(1, '\0'));
}

inline QByteArray versionRequest(quint8 selector)
{
    return buildEmbFrame(false, EmbCommand::Version, QByteArray::fromHex("00") + char(selector) + '\0');
}

inline QString zeroEnded(const QByteArray &field)
{
    const int end = field.indexOf('\0');
    return QString::fromLatin1(end < 0 ? field : field.left(end));
}

class ChassisSimTest : public ::testing::Test
{
protected:
    void TearDown() override { stop(); }

    void stop()
    {
        closeSlave();
        m_stream = ReplyStream();
        m_hungUp = false;
        if (m_sim.state() != QProcess::NotRunning) {
            m_sim.terminate();
            if (!m_sim.waitForFinished(3000)) {
                m_sim.kill();
                m_sim.waitForFinished(3000);
            }
        }
    }

    // Starts the simulator and opens its slave; false (with a reason) when either fails.
    ::testing::AssertionResult start(const QStringList &arguments)
    {
        m_sim.start(TestPaths::sim(), arguments);
        if (!m_sim.waitForStarted(5000)) {
            return ::testing::AssertionFailure() << "kestrel-sim did not start";
        }
        while (!m_sim.canReadLine()) {
            if (!m_sim.waitForReadyRead(5000)) {
                return ::testing::AssertionFailure()
                       << "no PTY line; stderr: " << m_sim.readAllStandardError().constData();
            }
        }
        const QByteArray line = m_sim.readLine().trimmed();
        if (!line.startsWith("PTY /dev/")) {
            return ::testing::AssertionFailure() << "first line: " << line.constData();
        }
        m_slavePath = QString::fromLocal8Bit(line.mid(4));
        return openSlave();
    }

    ::testing::AssertionResult openSlave()
    {
        m_fd = ::open(QFile::encodeName(m_slavePath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0) {
            return ::testing::AssertionFailure() << "cannot open " << qPrintable(m_slavePath);
        }
        // Raw, as the program's serial port is; TCSETS2 does not flush what is queued.
        struct termios2 settings = {};
        if (ioctl(m_fd, TCGETS2, &settings) != 0) {
            return ::testing::AssertionFailure() << "TCGETS2 failed";
        }
        settings.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
        settings.c_oflag &= ~tcflag_t(OPOST);
        settings.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        settings.c_cflag &= ~tcflag_t(CSIZE | PARENB);
        settings.c_cflag |= CS8;
        if (ioctl(m_fd, TCSETS2, &settings) != 0) {
            return ::testing::AssertionFailure() << "TCSETS2 failed";
        }
        return ::testing::AssertionSuccess();
    }

    void closeSlave()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    // Sets the line rate the way the program does for its non-standard rate.
    bool setBaud(unsigned baud)
    {
        struct termios2 settings = {};
        if (ioctl(m_fd, TCGETS2, &settings) != 0) {
            return false;
        }
        settings.c_cflag &= ~tcflag_t(CBAUD);
        settings.c_cflag |= BOTHER;
        settings.c_ispeed = baud;
        settings.c_ospeed = baud;
        return ioctl(m_fd, TCSETS2, &settings) == 0;
    }

    // Writes all of bytes; a full line buffer is waited out, as a blocking port would.
    void send(const QByteArray &bytes)
    {
        int written = 0;
        while (written < bytes.size()) {
            const ssize_t got = ::write(m_fd, bytes.constData() + written, size_t(bytes.size() - written));
            if (got > 0) {
                written += int(got);
                continue;
            }
            pollfd fd = {m_fd, POLLOUT, 0};
            ASSERT_TRUE(got < 0 && (errno == EAGAIN || errno == EINTR) && poll(&fd, 1, 3000) > 0)
                << "write to the line failed after " << written << " of " << bytes.size() << " bytes";
        }
    }

    // Reads until `count` frames have arrived or waitMs passed. A hang-up ends it early.
    ReplyStream &readReplies(int count, int waitMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (m_stream.replies.size() < count && !m_hungUp) {
            const qint64 left = waitMs - timer.elapsed();
            if (left <= 0) {
                break;
            }
            pollfd fd = {m_fd, POLLIN, 0};
            if (poll(&fd, 1, int(left)) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got > 0) {
                m_stream.append(QByteArray(buffer, int(got)));
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                m_hungUp = true;
            }
        }
        return m_stream;
    }

    QList<Reply> takeReplies(int count, int waitMs)
    {
        readReplies(count, waitMs);
        QList<Reply> replies = m_stream.replies;
        m_stream.replies.clear();
        return replies;
    }

    // Up to `expected` raw bytes (for the bootloader) within waitMs; what follows them
    // stays on the line for the next read.
    QByteArray readRaw(int expected, int waitMs)
    {
        QByteArray bytes;
        QElapsedTimer timer;
        timer.start();
        while (bytes.size() < expected && timer.elapsed() < waitMs) {
            pollfd fd = {m_fd, POLLIN, 0};
            if (poll(&fd, 1, int(waitMs - timer.elapsed())) > 0) {
                char buffer[256];
                const ssize_t got =
                    ::read(m_fd, buffer, std::min(sizeof buffer, size_t(expected - bytes.size())));
                if (got > 0) {
                    bytes.append(buffer, int(got));
                }
            }
        }
        return bytes;
    }

    QProcess m_sim;
    QString m_slavePath;
    int m_fd = -1;
    bool m_hungUp = false;
    ReplyStream m_stream;
    QTemporaryDir m_dir;
};

} // namespace SimTesting

#endif // KESTREL_HAS_SIM
