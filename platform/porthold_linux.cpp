#include "platform/porthold.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kSharedLockFolder[] = "/run/lock";
constexpr char kFilePrefix[] = "kestrel-port-";
constexpr char kFileSuffix[] = ".lock";
constexpr int kCommandLimit = 200;
constexpr int kHolderReadLimit = 512;
// A holder that unlinks its file between our open and our lock: try a fresh file.
constexpr int kReopenAttempts = 8;
constexpr std::chrono::milliseconds kRetryPause{50};

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// "kestrel-cli upgrade pkg.zip --port /dev/pts/3": the program's file name and its arguments.
QByteArray commandLine()
{
    QFile file(QStringLiteral("/proc/self/cmdline"));
    QByteArray text;
    if (file.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> words = file.readAll().split('\0');
        for (int i = 0; i < words.size(); ++i) {
            QByteArray word = words.at(i);
            if (i == 0)
                word = word.mid(word.lastIndexOf('/') + 1);
            if (word.isEmpty())
                continue;
            if (!text.isEmpty())
                text += ' ';
            text += word;
        }
    }
    text.replace('\n', ' ');
    return text.isEmpty() ? QByteArray("unknown") : text.left(kCommandLimit);
}

// "<command> (PID <pid>)" from a lock file's text "<pid> <command>".
QString holderFromText(const QByteArray &raw)
{
    const QByteArray text = raw.trimmed();
    const int space = text.indexOf(' ');
    bool ok = false;
    const qint64 pid = text.left(space < 0 ? text.size() : space).toLongLong(&ok);
    if (!ok || pid <= 0)
        return QStringLiteral("another program");
    const QString command = space < 0 ? QString() : QString::fromLocal8Bit(text.mid(space + 1)).trimmed();
    return QStringLiteral("%1 (PID %2)")
        .arg(command.isEmpty() ? QStringLiteral("another program") : command)
        .arg(pid);
}

QString holderOf(int fd)
{
    char buffer[kHolderReadLimit];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    return holderFromText(n > 0 ? QByteArray(buffer, int(n)) : QByteArray());
}

bool sameFile(int fd, const QByteArray &path)
{
    struct stat opened;
    struct stat named;
    return ::fstat(fd, &opened) == 0 && ::stat(path.constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

// One lock of this process: the lock file's descriptor, locked, and its path.
struct PortHold::Share
{
    QString key;
    QByteArray lockPath;
    int fd = -1;
    // Set at the program's end once the file is unlinked; the path may belong to another
    // program's lock from then on.
    bool unlinked = false;
};

namespace {

// The holds of this process, by key. Never destroyed: the shares may outlive static
// destruction (links are never destroyed either).
struct Registry
{
    std::mutex mutex;
    std::map<QString, std::weak_ptr<PortHold::Share>> shares;
    QString folderOverride;
};

Registry &registry()
{
    static Registry *instance = new Registry;
    return *instance;
}

// At the program's end the lock files go; the locks go with the process.
void unlinkAtExit()
{
    Registry &r = registry();
    // Kept until the lock is given up: a share whose last other copy goes meanwhile must
    // not run its release (which takes the lock) in here.
    std::vector<std::shared_ptr<PortHold::Share>> live;
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto &entry : r.shares) {
        if (std::shared_ptr<PortHold::Share> share = entry.second.lock()) {
            if (!share->unlinked)
                ::unlink(share->lockPath.constData());
            share->unlinked = true;
            live.push_back(std::move(share));
        }
    }
}

// The deleter of a share: the file is unlinked while still locked, then closed, so the
// next holder never locks a file that is about to vanish (it checks the path after locking).
void releaseShare(PortHold::Share *share)
{
    Registry &r = registry();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        const auto it = r.shares.find(share->key);
        if (it != r.shares.end() && it->second.expired())
            r.shares.erase(it);
        if (!share->unlinked)
            ::unlink(share->lockPath.constData());
        ::close(share->fd);
    }
    delete share;
}

// One try at the lock of key; r.mutex held.
std::shared_ptr<PortHold::Share> tryLock(const QString &port, const QString &key, const QByteArray &path,
                                         PortHold::Status *status, QString *error)
{
    static std::once_flag exitHook;
    std::call_once(exitHook, [] { std::atexit(unlinkAtExit); });

    for (int attempt = 0; attempt < kReopenAttempts; ++attempt) {
        int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno == EACCES) // another user's file: a lock needs no writing
            fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno == ENOENT) {
            // Created only when absent: a shared sticky folder refuses O_CREAT on a file
            // another user owns.
            fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd < 0 && errno == EEXIST)
                continue;
            if (fd >= 0)
                ::fchmod(fd, 0666); // every user's programs must be able to lock it
        }
        if (fd < 0) {
            *status = PortHold::Status::Failed;
            *error = QStringLiteral("cannot make the lock file %1 of %2: %3")
                         .arg(QFile::decodeName(path), port, systemError(errno));
            return nullptr;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            if (code == EWOULDBLOCK) {
                *status = PortHold::Status::Busy;
                *error = QStringLiteral("port busy: %1 is held by %2").arg(port, holderOf(fd));
            } else {
                *status = PortHold::Status::Failed;
                *error = QStringLiteral("cannot lock %1 for %2: %3")
                             .arg(QFile::decodeName(path), port, systemError(code));
            }
            ::close(fd);
            return nullptr;
        }
        if (!sameFile(fd, path)) {
            ::close(fd); // its holder let it go and unlinked it meanwhile
            continue;
        }
        const QByteArray identity = QByteArray::number(qint64(::getpid())) + ' ' + commandLine() + '\n';
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, identity.constData(), size_t(identity.size()), 0) < 0)
            qDebug().noquote() << QStringLiteral("port hold: the holder's name could not be written to %1")
                                      .arg(QFile::decodeName(path));
        *status = PortHold::Status::Held;
        return std::shared_ptr<PortHold::Share>(new PortHold::Share{key, path, fd, false}, releaseShare);
    }
    *status = PortHold::Status::Failed;
    *error = QStringLiteral("the lock file of %1 keeps changing").arg(port);
    return nullptr;
}

} // namespace

PortHold::PortHold() = default;

PortHold::PortHold(std::shared_ptr<Share> share) : m_share(std::move(share)) {}

PortHold::~PortHold() = default;

PortHold PortHold::acquire(const QString &port, std::chrono::milliseconds wait, QString *error,
                           Status *status)
{
    const QString key = keyOf(port);
    const QByteArray path = QFile::encodeName(lockFileOf(key));
    const auto deadline = std::chrono::steady_clock::now() + wait;
    Registry &r = registry();
    QString reason;
    Status outcome = Status::Failed;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(r.mutex);
            const auto it = r.shares.find(key);
            if (it != r.shares.end()) {
                if (std::shared_ptr<Share> share = it->second.lock()) {
                    if (status)
                        *status = Status::Held;
                    return PortHold(std::move(share));
                }
            }
            if (std::shared_ptr<Share> share = tryLock(port, key, path, &outcome, &reason)) {
                r.shares[key] = share;
                if (status)
                    *status = Status::Held;
                return PortHold(std::move(share));
            }
        }
        // Only another program's hold is waited for; it may end its run meanwhile.
        if (outcome != Status::Busy || std::chrono::steady_clock::now() + kRetryPause > deadline)
            break;
        std::this_thread::sleep_for(kRetryPause);
    }
    if (error)
        *error = reason;
    if (status)
        *status = outcome;
    return PortHold();
}

bool PortHold::isHeld() const
{
    return m_share != nullptr;
}

QString PortHold::key() const
{
    return m_share ? m_share->key : QString();
}

void PortHold::release()
{
    m_share.reset();
}

bool PortHold::heldHere(const QString &port)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.shares.find(keyOf(port));
    return it != r.shares.end() && !it->second.expired();
}

bool PortHold::heldElsewhere(const QString &port, QString *holder)
{
    if (heldHere(port))
        return false;
    const QByteArray path = QFile::encodeName(lockFileOf(port));
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false; // no file: nobody holds it
    // A shared lock is enough to see an exclusive one, and blocks a new holder only for
    // this moment (holders retry).
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (held && holder)
        *holder = holderOf(fd);
    ::close(fd);
    return held;
}

QString PortHold::keyOf(const QString &port)
{
    const QFileInfo info(port);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QString PortHold::lockFolder()
{
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        if (!r.folderOverride.isEmpty())
            return r.folderOverride;
    }
    if (::access(kSharedLockFolder, W_OK | X_OK) == 0)
        return QString::fromLatin1(kSharedLockFolder);
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    const QString location = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return location.isEmpty() ? QDir::tempPath() : location;
}

void PortHold::setLockFolder(const QString &folder)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.folderOverride = folder;
}

QString PortHold::lockFileOf(const QString &port)
{
    const QByteArray name = keyOf(port).toUtf8().toPercentEncoding();
    return QDir(lockFolder())
        .filePath(QLatin1String(kFilePrefix) + QString::fromLatin1(name) + QLatin1String(kFileSuffix));
}
