/*
 * Wraps getpid and a signal-0 probe to tell whether a process id is still taken.
 */
#include "platform/processid.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

qint64 ProcessId::current()
{
    return qint64(::getpid());
}

bool ProcessId::exists(qint64 pid)
{
    if (pid <= 0 || pid != qint64(pid_t(pid)))
        return true;
    // Signal 0 only checks: nothing is sent.
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}
