#pragma once

#include <QFileSystemWatcher>
#include <QMap>
#include <QObject>
#include <QStringList>

// Watches files and directories and logs what changed. A watched file's change is
// announced with signalFileChange(); the main window watches the marker file with it.
// GUI thread only.
class FileSystemWatcher : public QObject
{
    Q_OBJECT
public:
    explicit FileSystemWatcher(QObject *parent = nullptr);

    // Starts watching path; for a directory its current entries are remembered so that
    // later changes can be told apart (added, deleted, renamed).
    void addWatchPath(const QString &path);

signals:
    void signalFileChange();

public slots:
    void directoryUpdated(const QString &path);
    void fileUpdated(const QString &path);

private:
    static QStringList entriesOf(const QString &directory);

    QFileSystemWatcher m_watcher;
    QMap<QString, QStringList> m_currentContents;
};
