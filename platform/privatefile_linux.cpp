/*
 * Creates a new owner-only file and writes a byte array into it whole, flushed to disk; on any
 * shortfall the partial file is deleted so no half-written secret stays behind.
 */
#include "platform/privatefile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool PrivateFile::create(const QString &path, const QByteArray &content, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    // Mode 0600 at creation; the umask can only narrow it.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        *error =
            QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    qint64 done = 0;
    // write may take fewer bytes than asked, so the loop resumes at done, retries on EINTR, and
    // stops on an error or a zero-byte write, which leaves done short of the size.
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    // Empty content skips the loop; fsync and close alone then decide the result.
    const bool synced = done == content.size() && ::fsync(fd) == 0;
    const int closeResult = ::close(fd);
    if (!synced || closeResult != 0) {
        *error =
            QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        ::unlink(name.constData());
        return false;
    }
    return true;
}
