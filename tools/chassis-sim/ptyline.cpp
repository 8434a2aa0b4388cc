#include "ptyline.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

PtyLine::~PtyLine()
{
    hangUp();
}

bool PtyLine::open(QString *error)
{
    m_masterFd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_masterFd < 0) {
        *error = systemError("posix_openpt");
        return false;
    }
    char name[128] = {};
    if (grantpt(m_masterFd) != 0 || unlockpt(m_masterFd) != 0 ||
        ptsname_r(m_masterFd, name, sizeof name) != 0) {
        *error = systemError("pty slave set-up");
        hangUp();
        return false;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    m_slaveFd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slaveFd < 0) {
        *error = systemError("open pty slave");
        hangUp();
        return false;
    }
    // Raw, like a serial port that carries binary frames: no echo, no line editing,
    // no CR/LF translation. The program sets its own line settings when it opens.
    struct termios settings = {};
    if (tcgetattr(m_slaveFd, &settings) == 0) {
        cfmakeraw(&settings);
        tcsetattr(m_slaveFd, TCSANOW, &settings);
    }
    const int flags = fcntl(m_masterFd, F_GETFL);
    if (flags < 0 || fcntl(m_masterFd, F_SETFL, flags | O_NONBLOCK) != 0) {
        *error = systemError("non-blocking pty master");
        hangUp();
        return false;
    }
    return true;
}

bool PtyLine::createLink(const QString &path, QString *error)
{
    const QByteArray linkName = QFile::encodeName(path);
    struct stat info = {};
    if (lstat(linkName.constData(), &info) == 0) {
        if (!S_ISLNK(info.st_mode)) {
            *error = QStringLiteral("%1 exists and is not a symlink").arg(path);
            return false;
        }
    }
    // Build beside the target name and rename over it, so a reader never finds the
    // link missing or half made.
    const QByteArray temporary = linkName + ".kestrel-sim." + QByteArray::number(getpid());
    ::unlink(temporary.constData());
    if (symlink(QFile::encodeName(m_slavePath).constData(), temporary.constData()) != 0) {
        *error = systemError("symlink");
        return false;
    }
    if (rename(temporary.constData(), linkName.constData()) != 0) {
        *error = systemError("rename symlink");
        ::unlink(temporary.constData());
        return false;
    }
    m_linkPath = path;
    return true;
}

ssize_t PtyLine::read(char *buffer, size_t size)
{
    return ::read(m_masterFd, buffer, size);
}

ssize_t PtyLine::write(const char *data, size_t size)
{
    return ::write(m_masterFd, data, size);
}

int PtyLine::unreadBytes() const
{
    int count = 0;
    if (m_slaveFd < 0 || ioctl(m_slaveFd, FIONREAD, &count) != 0) {
        return 0;
    }
    return count;
}

void PtyLine::hangUp()
{
    if (m_slaveFd >= 0) {
        ::close(m_slaveFd);
        m_slaveFd = -1;
    }
    if (m_masterFd >= 0) {
        ::close(m_masterFd);
        m_masterFd = -1;
    }
    removeLink();
}

void PtyLine::removeLink()
{
    if (m_linkPath.isEmpty()) {
        return;
    }
    // Only our own link: someone may have pointed the name elsewhere meanwhile.
    const QByteArray linkName = QFile::encodeName(m_linkPath);
    char target[512] = {};
    const ssize_t length = readlink(linkName.constData(), target, sizeof target - 1);
    if (length > 0 && QFile::decodeName(QByteArray(target, int(length))) == m_slavePath) {
        ::unlink(linkName.constData());
    }
    m_linkPath.clear();
}
