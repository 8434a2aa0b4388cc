#pragma once
// The state the kernel keeps for a terminal, read through a descriptor of the test's own
// (root, who runs the tests in CI, is not refused by an exclusive terminal).
#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace TtyState {

// 1 when the terminal is in exclusive mode (TIOCEXCL), 0 when not, -1 when it cannot be read.
inline int exclusiveMode(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int mode = -1;
    if (::ioctl(fd, TIOCGEXCL, &mode) != 0)
        mode = -1;
    ::close(fd);
    return mode;
}

} // namespace TtyState
