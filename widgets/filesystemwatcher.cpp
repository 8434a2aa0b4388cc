/*
 * Wraps a QFileSystemWatcher, logs changes and passes file changes on as signalFileChange. For
 * each watched directory it keeps the last listing, so a directory notification is turned into the
 * names added and removed since then. Directory changes are only logged; only file changes reach
 * listeners.
 */
#include "widgets/filesystemwatcher.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSet>

FileSystemWatcher::FileSystemWatcher(QObject *parent) : QObject(parent) {}

QStringList FileSystemWatcher::entriesOf(const QString &directory)
{
    // Names only, without . and .., directories first; hidden entries are not listed since
    // QDir::Hidden is not set.
    return QDir(directory).entryList(QDir::NoDotAndDotDot | QDir::AllDirs | QDir::Files, QDir::DirsFirst);
}

void FileSystemWatcher::addWatchPath(const QString &path)
{
    qDebug().noquote() << QStringLiteral("Add to watch: %1").arg(path);
    // Unique connections: watching a second path must not double every notification.
    connect(&m_watcher, SIGNAL(directoryChanged(QString)), this, SLOT(directoryUpdated(QString)),
            Qt::UniqueConnection);
    connect(&m_watcher, SIGNAL(fileChanged(QString)), this, SLOT(fileUpdated(QString)), Qt::UniqueConnection);
    // The listing is taken again each time a directory path is added, also when it was already
    // watched.
    m_watcher.addPath(path);

    // Files get no listing; their changes come through fileChanged.
    if (QFileInfo(path).isDir())
        m_currentContents[path] = entriesOf(path);
}

void FileSystemWatcher::directoryUpdated(const QString &path)
{
    qDebug().noquote() << QStringLiteral("Directory updated: %1").arg(path);

    const QStringList current = entriesOf(path);
    // A directory without a stored listing compares with an empty one, so all its entries count as
    // added.
    const QStringList previous = m_currentContents.value(path);
    const QSet<QString> currentSet(current.begin(), current.end());
    const QSet<QString> previousSet(previous.begin(), previous.end());
    QSet<QString> added = currentSet - previousSet;
    QSet<QString> deleted = previousSet - currentSet;
    // Stored before logging, so the next notification compares with this listing.
    m_currentContents[path] = current;

    QStringList addedNames(added.begin(), added.end());
    QStringList deletedNames(deleted.begin(), deleted.end());
    // Sorted because QSet order is unspecified.
    addedNames.sort();
    deletedNames.sort();

    // Adds and removals in one notification are logged as a rename only when there is exactly one
    // of each; any other mix is not logged at all.
    if (!addedNames.isEmpty() && !deletedNames.isEmpty()) {
        if (addedNames.size() == 1 && deletedNames.size() == 1)
            qDebug().noquote()
                << QStringLiteral("File Renamed from %1 to %2").arg(deletedNames.first(), addedNames.first());
        return;
    }
    if (!addedNames.isEmpty())
        qDebug().noquote() << "New Files/Dirs added: " + addedNames.join(QStringLiteral(", "));
    if (!deletedNames.isEmpty())
        qDebug().noquote() << "Files/Dirs deleted: " + deletedNames.join(QStringLiteral(", "));
}

void FileSystemWatcher::fileUpdated(const QString &path)
{
    const QFileInfo file(path);
    qDebug().noquote()
        << QStringLiteral("The file %1 at path %2 is updated").arg(file.fileName(), file.absolutePath());
    // The signal carries no path, so listeners learn only that some watched file changed.
    emit signalFileChange();
}
