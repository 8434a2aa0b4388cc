#include "package/unpackfolder.h"

#include "platform/processid.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Every folder the process holds. The mutex also orders creation against the look for
// leftovers, so a folder is never looked at between its creation and its lock.
QMutex &listMutex()
{
    static QMutex mutex;
    return mutex;
}

QSet<UnpackFolder *> &liveFolders()
{
    static QSet<UnpackFolder *> folders;
    return folders;
}

// Removes path with what it holds, by the bytes of its names (Qt's removal passes over
// names it cannot spell). An error is logged.
void removeTree(const QString &path)
{
    std::error_code ec;
    fs::remove_all(fs::path(QFile::encodeName(path).toStdString()), ec);
    if (ec)
        qWarning().noquote() << "cannot remove the unpack folder" << path << ":"
                             << QString::fromStdString(ec.message());
}

} // namespace

UnpackFolder::UnpackFolder(const QString &parent, const QString &prefix)
{
    const QMutexLocker locker(&listMutex());
    QTemporaryDir dir(
        QDir(parent).filePath(QStringLiteral("%1%2-XXXXXX").arg(prefix).arg(ProcessId::current())));
    dir.setAutoRemove(false);
    if (!dir.isValid()) {
        m_error = dir.errorString();
        return;
    }
    const QString canonical = QFileInfo(dir.path()).canonicalFilePath();
    if (canonical.isEmpty() || !m_lock.tryLock(canonical)) {
        m_error = canonical.isEmpty() ? QStringLiteral("the new folder has no canonical path")
                                      : QStringLiteral("the new folder cannot be locked");
        QDir().rmdir(dir.path());
        return;
    }
    m_path = canonical;
    liveFolders().insert(this);
}

UnpackFolder::~UnpackFolder()
{
    const QMutexLocker locker(&listMutex());
    removeLocked();
    liveFolders().remove(this);
}

bool UnpackFolder::isValid() const
{
    const QMutexLocker locker(&listMutex());
    return !m_path.isEmpty();
}

QString UnpackFolder::path() const
{
    const QMutexLocker locker(&listMutex());
    return m_path;
}

void UnpackFolder::remove()
{
    const QMutexLocker locker(&listMutex());
    removeLocked();
}

void UnpackFolder::removeLocked()
{
    if (m_path.isEmpty())
        return;
    // Removed while still locked: no other run can take it for a leftover meanwhile.
    removeTree(m_path);
    m_lock.release();
    m_path.clear();
}

int UnpackFolder::removeAllOwned()
{
    const QMutexLocker locker(&listMutex());
    int removed = 0;
    for (UnpackFolder *folder : qAsConst(liveFolders())) {
        if (!folder->m_path.isEmpty()) {
            qInfo().noquote() << "removing the unpack folder" << folder->m_path;
            folder->removeLocked();
            ++removed;
        }
    }
    return removed;
}

QStringList UnpackFolder::removeStale(const QString &parent, const QString &prefix)
{
    const QMutexLocker locker(&listMutex());
    const QRegularExpression name(
        QStringLiteral("^%1([0-9]{1,10})-[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(prefix)));
    QStringList removed;
    const QFileInfoList entries =
        QDir(parent).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        const QRegularExpressionMatch match = name.match(entry.fileName());
        if (!match.hasMatch() || entry.isSymLink())
            continue;
        const qint64 owner = match.captured(1).toLongLong();
        if (owner != ProcessId::current() && ProcessId::exists(owner))
            continue; // its owner may still run
        FolderLock lock;
        if (!lock.tryLock(entry.filePath()))
            continue; // a living run holds it
        qInfo().noquote() << "removing" << entry.filePath() << "left by process" << owner
                          << "which no longer runs";
        removeTree(entry.filePath());
        removed << entry.filePath();
    }
    return removed;
}
