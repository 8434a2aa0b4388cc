#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QSocketNotifier;

// How kestrel-cli ends on SIGINT, SIGTERM or SIGHUP. The first signal asks the command to
// stop at its next safe point (an upgrade finishes a flash write it has started; a probe
// restarts a board it holds in its bootloader); the command then releases the port,
// removes what it made and ends with 128 + the signal's number. A second signal ends the
// program at once, saying in what state it leaves the board.
//
// Threads: built and destroyed on the main thread, whose event loop runs onFirstSignal
// (through a socket notifier on the signal pipe); the handler side is async-signal-safe.
class CliStop
{
public:
    explicit CliStop(std::function<void(int signalNumber)> onFirstSignal);
    ~CliStop();
    CliStop(const CliStop &) = delete;
    CliStop &operator=(const CliStop &) = delete;

    // The first ending signal, 0 while none came. Any thread.
    static int signalNumber();
    static bool requested() { return signalNumber() != 0; }
    // The port a second signal's message names. Main thread, before the chassis is touched.
    static void setPort(const QString &portName);
    // Files and folders a second signal removes (each file and folder by itself, a folder
    // after what it holds): what the run unpacked. Main thread, before the chassis is touched.
    static void setLeftovers(const QStringList &paths);
    // The folder tree below and including root, listed for setLeftovers.
    static QStringList treeOf(const QString &root);
    // The state of the board on portName as far as the upgrade controller left it, for the
    // last message of a stopped run.
    static QString boardStateText(const QString &portName);

private:
    // Signal handler context.
    static void onSignal(int signalNumber, int count);

    std::function<void(int)> m_onFirstSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
