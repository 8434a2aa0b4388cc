#pragma once

#include <QString>

// Makes the program start with the user's session, hidden in the tray: the start
// entry runs the program with the argument "1".
class Autostart
{
public:
    // Writes (or rewrites) the start entry for programPath. False when it could not
    // be written; callers do not report that to the operator.
    static bool write(const QString &programPath);
    // Where the entry lives on this platform.
    static QString entryPath();
    // The command line the entry runs, quoted for the platform's entry format.
    static QString execLine(const QString &programPath);
};
