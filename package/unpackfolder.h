#pragma once

#include "platform/folderlock.h"

#include <QString>
#include <QStringList>

// A folder a run unpacks a package into, named so that a later run can tell that it is
// one of ours and whether its owner is gone: <prefix><process id>-<six characters>. The
// folder is locked (FolderLock) for as long as the object holds it; a killed run leaves
// it unlocked, and the next run that unpacks into the same parent folder removes it.
// The folder goes with everything in it when the object goes.
// Threads: an object is created and destroyed by one thread; every folder of the process
// is listed under one lock, so removeAllOwned may be called from any thread.
class UnpackFolder
{
public:
    // Creates the folder in parent. On failure isValid() is false and error() says why.
    UnpackFolder(const QString &parent, const QString &prefix);
    ~UnpackFolder();
    UnpackFolder(const UnpackFolder &) = delete;
    UnpackFolder &operator=(const UnpackFolder &) = delete;

    // False when the folder could not be made or was removed.
    bool isValid() const;
    // Canonical path of the folder; empty when it could not be made or was removed.
    QString path() const;
    QString error() const { return m_error; }
    // Removes the folder and what it holds now (the destructor does it otherwise).
    void remove();

    // Removes the leftovers in parent: folders named <prefix><id>-<six characters> whose
    // lock is free and whose process id no longer runs (or is this process, which holds
    // the lock of every folder it still uses). A folder whose owner runs stays. Returns
    // the paths removed; each is logged.
    static QStringList removeStale(const QString &parent, const QString &prefix);

    // Removes every unpack folder this process holds at this moment, with everything in
    // it, and returns how many: for a run that is being stopped, so that nothing it
    // unpacked stays behind. Any thread; not from inside a signal handler.
    static int removeAllOwned();

private:
    // With the list's lock held, which guards m_path and m_lock of every folder.
    void removeLocked();

    QString m_path;
    QString m_error;
    FolderLock m_lock;
};
