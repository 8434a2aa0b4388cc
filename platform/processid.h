#pragma once

#include <QtGlobal>

// Process identifiers, to tell whether the owner of a leftover still runs. Any thread.
class ProcessId
{
public:
    static qint64 current();
    // False only when the system says no process has this id; true for a process of
    // another user, and for an id that is no process id at all (nothing is assumed gone).
    static bool exists(qint64 pid);
};
