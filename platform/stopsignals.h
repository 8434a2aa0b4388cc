#pragma once

// The signals that ask a program to end (SIGINT, SIGTERM, SIGHUP), turned into bytes on a
// pipe: the main thread watches its read end and stops the work at a safe point instead of
// dying between two steps. The handler does only async-signal-safe work: it counts the
// signal, notes the first one, runs the hook and writes the signal number to the pipe.
//
// Threads: the handler runs on whichever thread the system picks; install() and
// takeSignal() belong to the main thread; the other calls are safe anywhere, the handler
// included.
class StopSignals
{
public:
    // Runs inside the handler with the signal and how many ending signals came so far
    // (1 for the first): async-signal-safe work only.
    using Hook = void (*)(int signalNumber, int count);

    // Installs the handler for SIGINT, SIGTERM and SIGHUP; false when the pipe or a handler
    // could not be set up (the signals then keep their default effect).
    static bool install(Hook hook);
    // Readable while a signal number waits to be taken; -1 before install().
    static int readFd();
    // Main thread: the next signal number from the pipe, 0 when none waits.
    static int takeSignal();
    // The first ending signal received, 0 while none came.
    static int firstSignal();
    // The exit status that tells a caller the program ended on the signal: 128 + its number.
    static int exitStatus(int signalNumber) { return 128 + signalNumber; }
    // "SIGINT", "SIGTERM", "SIGHUP" or "signal".
    static const char *name(int signalNumber);
    // Writes text to standard error with write(2): for the handler.
    static void writeError(const char *text);
    // Ends the process at once with exitStatus(signalNumber), without running destructors.
    [[noreturn]] static void exitNow(int signalNumber);
};
