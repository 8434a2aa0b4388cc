#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QTextStream>

#include <functional>

// Opening the chassis link for a command-line run: the port scan (or the port the caller
// names), the handshake, and the wait for its answer. Main thread of a QCoreApplication.
class ChassisConnect
{
public:
    struct Result
    {
        int status = 0; // a KestrelCli::Status value
        QString portName;
        // With status NeedsFirmware: the card whose microcontroller sits in its bootloader.
        int cardType = 0;
    };

    // Creates the controllers and greets the chassis; on failure the reason goes to err. A
    // silent port whose board the probe found in its bootloader and restarted is greeted
    // again (unless greetAfterProbe is false), so that a run after a stopped one goes on.
    // A board the probe found in its bootloader with no firmware to start gives status
    // NeedsFirmware; the reason is printed unless the caller takes such a board
    // (takesBoardInBootloader: it reports or writes it itself).
    static Result open(const QString &port, QTextStream &err, bool greetAfterProbe = true,
                       bool takesBoardInBootloader = false);

    // --port P and --json, taken by every command that talks to the chassis.
    static QCommandLineOption portOption();
    static QCommandLineOption jsonOption();
    // Parses the arguments of a command that takes options only; false with the reason on
    // err as "kestrel-cli <command>: …".
    static bool parseOptionsOnly(QCommandLineParser &parser, const QStringList &arguments,
                                 const QString &command, QTextStream &err);

    // Waits for the chassis' identity answer on portName: the card record that names the
    // port (the firmware model holds a default record without a port before it). True
    // when it came within the time.
    static bool waitForIdentity(const QString &portName, int timeoutMs);
    static constexpr int IdentityWaitMs = 1000;

    // Runs the event loop until done() holds or the time is up (a negative time: no
    // limit); true when done. Replies relayed through ResultModel are handled meanwhile.
    // An ending signal (CliStop) ends the wait too, unless endOnStop is false (a wait for
    // work that must finish, such as a worker thread to be joined).
    static bool waitFor(const std::function<bool()> &done, int timeoutMs, bool endOnStop = true);
};
