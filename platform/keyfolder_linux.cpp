/*
 * Lists the "*.pub" files of a trusted-keys folder: the folder is opened once and its owner and
 * mode are checked, then a duplicate descriptor lists it, and each key is opened relative to the
 * first descriptor, checked again and read whole. Refusals of the folder and of single files are
 * collected as text in the Listing instead of being thrown.
 */
#include "platform/keyfolder.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why a folder or file with this status may not hold trusted keys; empty when it may.
QString untrusted(const struct stat &status)
{
    // Only the others-write bit is checked; group write is not refused here.
    if (status.st_mode & S_IWOTH)
        return QStringLiteral("is writable by every user");
    // geteuid is the effective user, the one whose rights open the files.
    if (status.st_uid != 0 && status.st_uid != ::geteuid())
        return QStringLiteral("belongs to user %1, neither root nor the user running the program")
            .arg(status.st_uid);
    return QString();
}

// A file descriptor closed when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    // Hands the descriptor over without closing it, for when another owner (such as a DIR stream)
    // will close it.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Reads one key file of the open folder; false with *reason (the words after the name).
bool readKeyFile(int folderFd, const QByteArray &name, QByteArray *content, QString *reason)
{
    // O_NONBLOCK: a FIFO named like a key must not hang the read.
    const Descriptor file(::openat(folderFd, name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    // O_NONBLOCK also lets a FIFO open with no writer, so the S_ISREG check below can then reject
    // it.
    if (file.get() < 0) {
        *reason = QStringLiteral("cannot be read: ") + systemError(errno);
        return false;
    }
    struct stat status;
    if (::fstat(file.get(), &status) != 0) {
        *reason = QStringLiteral("cannot be read: ") + systemError(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        *reason = QStringLiteral("is not a regular file");
        return false;
    }
    *reason = untrusted(status);
    if (!reason->isEmpty())
        return false;
    // The size is checked before allocating, so an oversized file is never read into memory.
    if (status.st_size > KeyFolder::MaxKeyFileBytes) {
        *reason =
            QStringLiteral("holds more than the %1 bytes of a key file").arg(KeyFolder::MaxKeyFileBytes);
        return false;
    }
    QByteArray bytes(int(status.st_size), '\0');
    qint64 done = 0;
    // read may return fewer bytes than asked; the loop continues until the buffer is full, retries
    // after a signal and stops early at end of file.
    while (done < bytes.size()) {
        const ssize_t n = ::read(file.get(), bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *reason = QStringLiteral("cannot be read: ") + systemError(errno);
            return false;
        }
        if (n == 0)
            break;
        done += n;
    }
    // If the file shrank after fstat, only the bytes actually read are kept.
    bytes.truncate(int(done));
    *content = bytes;
    return true;
}

} // namespace

KeyFolder::Listing KeyFolder::read(const QString &folder)
{
    Listing listing;
    const QByteArray folderName = QFile::encodeName(folder);
    Descriptor dirFd(::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() < 0) {
        const int error = errno;
        // A folder that does not exist gives an empty listing with no refusal.
        if (error == ENOENT)
            return listing;
        listing.refusal =
            QStringLiteral("the trusted-keys folder %1 cannot be read: %2").arg(folder, systemError(error));
        return listing;
    }
    struct stat status;
    if (::fstat(dirFd.get(), &status) != 0) {
        listing.refusal =
            QStringLiteral("the trusted-keys folder %1 cannot be read: %2").arg(folder, systemError(errno));
        return listing;
    }
    const QString why = untrusted(status);
    if (!why.isEmpty()) {
        listing.refusal =
            QStringLiteral("the trusted-keys folder %1 %2; its keys are not trusted").arg(folder, why);
        return listing;
    }
    // The listing reads the folder through a second descriptor, so the first stays usable
    // for openat.
    Descriptor listFd(::dup(dirFd.get()));
    // On success fdopendir owns the duplicate and closedir closes it, so it is released below; on
    // failure listFd still closes it.
    DIR *dir = listFd.get() >= 0 ? ::fdopendir(listFd.get()) : nullptr;
    if (!dir) {
        listing.refusal =
            QStringLiteral("the trusted-keys folder %1 cannot be listed: %2").arg(folder, systemError(errno));
        return listing;
    }
    listFd.release();
    QList<QByteArray> names;
    const QByteArray suffix(".pub");
    while (const struct dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        // A hidden file (an editor's or a package tool's leftover) is no key.
        if (name.size() > suffix.size() && name.endsWith(suffix) && !name.startsWith('.'))
            names.append(name);
    }
    ::closedir(dir);
    // Names are sorted as raw bytes, so keys are read in a fixed order whatever order readdir
    // returns.
    std::sort(names.begin(), names.end());
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const QByteArray &name : qAsConst(names)) {
        KeyFile file;
        file.path = prefix + QFile::decodeName(name);
        QString reason;
        // openat resolves the name inside the folder whose status was checked, even if the
        // folder's path is replaced afterwards.
        if (readKeyFile(dirFd.get(), name, &file.content, &reason))
            listing.files.append(file);
        else
            listing.refusedFiles.append(
                QStringLiteral("the key file %1 %2; it is not trusted").arg(file.path, reason));
    }
    return listing;
}
