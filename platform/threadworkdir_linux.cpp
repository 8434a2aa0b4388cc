#include "platform/threadworkdir.h"

#include <QDebug>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <thread>
#include <unistd.h>

bool ThreadWorkDir::runIn(const QString &folder, const std::function<void()> &work)
{
    const QByteArray path = QFile::encodeName(folder);
    bool ran = false;
    int failedErrno = 0;
    const char *failedStep = nullptr;
    std::thread worker([&] {
        // CLONE_FS gives this thread its own current folder; chdir then no longer moves
        // the process's one.
        if (unshare(CLONE_FS) != 0) {
            failedErrno = errno;
            failedStep = "unshare(CLONE_FS)";
            return;
        }
        if (chdir(path.constData()) != 0) {
            failedErrno = errno;
            failedStep = "chdir";
            return;
        }
        ran = true;
        work();
    });
    worker.join();
    if (!ran)
        qWarning().noquote() << "ThreadWorkDir:" << failedStep << "failed for" << folder << ":"
                             << strerror(failedErrno);
    return ran;
}
