#pragma once

#include <QString>
#include <functional>

// Runs a piece of work on a short-lived thread whose current folder is a given folder,
// while the process's own current folder (which the program relies on for its
// relative paths) stays as it is. The caller blocks until the work is done.
class ThreadWorkDir
{
public:
    // False, with a log line and without running work, when the thread cannot get a
    // current folder of its own (the system refuses it) or cannot enter folder.
    static bool runIn(const QString &folder, const std::function<void()> &work);
};
