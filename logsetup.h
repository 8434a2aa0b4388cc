#pragma once

#include <QString>

namespace LG {
class SpdlogBase;
}

// Sets up the program log at start: a console sink, the rotating main log file and
// Qt's message functions redirected into it. Runs on the GUI thread before anything
// else logs; the redirected Qt messages then come from every thread.
class LogSetup
{
public:
    // The program log with the main log file under the user's log folder. Returns false
    // (after printing "Log init failed: ..." to standard output) when a sink could not be
    // added; the logger and the Qt redirection are set up anyway.
    static bool init();
    // The same on a given log object and file; the Qt messages go to that object until
    // the Qt message handler is replaced.
    static bool init(LG::SpdlogBase &log, const QString &logFile, bool withConsole = true);
    // For the command-line tool, whose standard output is its own: the rotating file
    // only (log folder, "kestrel-cli"), with Qt's messages redirected into it.
    static bool initWithoutConsole();
    // The file initWithoutConsole logs to.
    static QString cliLogFile();

    // The crash handler's callback: a banner in the program log, then the log is flushed
    // and shut down. Runs inside the crash handler, on the crashing thread.
    static void crashBanner();
};
