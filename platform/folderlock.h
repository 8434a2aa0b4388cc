#pragma once

#include <QString>

// An exclusive advisory lock (flock) on a folder, held while the object lives or until
// release(). The system drops it when the holding process ends in any way, even killed,
// so a folder whose lock can be taken has no living owner. The lock is not inherited by
// programs the process starts. Owned by one thread at a time.
class FolderLock
{
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // Takes the lock of the folder at path without waiting (a link is not followed).
    // False when another holder has it or the folder cannot be opened.
    bool tryLock(const QString &path);
    bool isHeld() const { return m_fd >= 0; }
    void release();

private:
    int m_fd = -1;
};
