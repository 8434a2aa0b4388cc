#pragma once

#include <QString>
#include <QStringList>

namespace LG {
class SpdlogBase;
}

// Sets up the program log at start: a console sink, the rotating main log file and
// Qt's message functions redirected into it. Runs on the GUI thread before anything
// else logs; the redirected Qt messages then come from every thread.
class LogSetup
{
public:
    // What the terminal that started the program sees. The file always keeps every level.
    enum class Console
    {
        None,       // nothing (the command-line tool: its standard output is its own)
        WarningsUp, // warnings, errors and critical lines only
        Everything  // every line, as the file has it (--verbose)
    };

    // The program log with the main log file under the user's log folder; the console
    // shows warnings and above unless verbose. Returns false (after printing "Log init
    // failed: ..." to standard error) when a sink could not be added; the logger and the
    // Qt redirection are set up anyway.
    static bool init(bool verbose = false);
    // The same on a given log object and file; the Qt messages go to that object until
    // the Qt message handler is replaced.
    static bool init(LG::SpdlogBase &log, const QString &logFile, Console console = Console::WarningsUp);
    // Whether the program's arguments ask for every log line on the console ("--verbose").
    static bool verboseRequested(const QStringList &arguments);
    // For the command-line tool, whose standard output is its own: the rotating file
    // only (log folder, "kestrel-cli"), with Qt's messages redirected into it.
    static bool initWithoutConsole();
    // The file initWithoutConsole logs to.
    static QString cliLogFile();

    // The crash handler's callback: a banner in the program log, then the log is flushed
    // and shut down. Runs inside the crash handler, on the crashing thread.
    static void crashBanner();
};
