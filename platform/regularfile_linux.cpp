/*
 * Opens a path for reading only after confirming, by name and again on the opened descriptor, that
 * it is a regular file and not a link, then streams its bytes to a caller's sink under a size cap.
 * The constructor records either the descriptor and size or an error text; read refuses when no
 * descriptor is held, and readAll gathers the chunks into one buffer. Error texts are phrased to
 * follow the file's name.
 */
#include "platform/regularfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(std::strerror(error));
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("is a folder, not a regular file");
    if (S_ISFIFO(mode))
        return QStringLiteral("is a FIFO, not a regular file");
    if (S_ISCHR(mode))
        return QStringLiteral("is a character device, not a regular file");
    if (S_ISBLK(mode))
        return QStringLiteral("is a block device, not a regular file");
    if (S_ISSOCK(mode))
        return QStringLiteral("is a socket, not a regular file");
    return QStringLiteral("is not a regular file");
}

QString linkText(const QByteArray &name)
{
    char target[4096];
    // readlink adds no terminating zero, so the target is built from the n bytes it returns; a
    // failed read, as when the link was removed meanwhile, gives the text without a target.
    const ssize_t n = ::readlink(name.constData(), target, sizeof target - 1);
    if (n <= 0)
        return QStringLiteral("is a link; links are not read");
    return QStringLiteral("is a link to %1; links are not read")
        .arg(QFile::decodeName(QByteArray(target, int(n))));
}

} // namespace

RegularFile::RegularFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat before;
    if (::lstat(name.constData(), &before) != 0) {
        // Only ENOENT counts as missing; a dangling link passes lstat and is refused below as a
        // link.
        m_missing = errno == ENOENT;
        m_error = systemError(errno);
        return;
    }
    if (S_ISLNK(before.st_mode)) {
        m_error = linkText(name);
        return;
    }
    if (!S_ISREG(before.st_mode)) {
        m_error = kindOf(before.st_mode);
        return;
    }
    // O_NOFOLLOW and O_NONBLOCK: whatever replaced the file since the look above, the
    // open neither follows a link nor waits for the writer of a FIFO.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        m_error = errno == ELOOP ? linkText(name) : systemError(errno);
        return;
    }
    struct stat opened;
    // The type is checked again on the opened descriptor, which is what will be read, since lstat
    // only looked at the name before the open.
    if (::fstat(fd, &opened) != 0) {
        m_error = systemError(errno);
        ::close(fd);
        return;
    }
    if (!S_ISREG(opened.st_mode)) {
        m_error = kindOf(opened.st_mode);
        ::close(fd);
        return;
    }
    m_fd = fd;
    m_size = qint64(opened.st_size);
}

RegularFile::~RegularFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RegularFile::read(qint64 maxBytes, const std::function<bool(const char *, qint64)> &sink)
{
    if (m_fd < 0)
        return false;
    // A size already known to exceed the cap is refused before any byte is read, e.g. "holds 2048
    // bytes, more than the 1024 it may hold".
    if (m_size > maxBytes) {
        m_error = QStringLiteral("holds %1 bytes, more than the %2 it may hold").arg(m_size).arg(maxBytes);
        return false;
    }
    char block[64 * 1024];
    qint64 total = 0;
    for (;;) {
        const ssize_t n = ::read(m_fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_error = systemError(errno);
            return false;
        }
        if (n == 0)
            return true;
        total += n;
        // The file may have grown since it was opened: the bound holds for what is read.
        if (total > maxBytes) {
            m_error = QStringLiteral("holds more than the %1 bytes it may hold").arg(maxBytes);
            return false;
        }
        if (!sink(block, qint64(n))) {
            m_error = QStringLiteral("was not read whole");
            return false;
        }
    }
}

bool RegularFile::readAll(qint64 maxBytes, QByteArray *content)
{
    content->clear();
    // The buffer is sized ahead from the size at open only when read will not refuse it at once.
    if (m_fd >= 0 && m_size <= maxBytes)
        content->reserve(int(m_size));
    const bool ok = read(maxBytes, [content](const char *data, qint64 size) {
        content->append(data, int(size));
        return true;
    });
    // On failure the partial content is dropped, so callers never see a truncated file.
    if (!ok)
        content->clear();
    return ok;
}
