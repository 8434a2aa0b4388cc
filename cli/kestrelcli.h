#pragma once

#include "cli/chassisconnect.h"
#include "cli/outputtap.h"

#include <QStringList>
#include <QTextStream>

// The command-line front end: parses the sub-command and runs it over the same
// controllers as the window. Runs on the main thread of a QCoreApplication; waits spin
// the event loop so that replies relayed through ResultModel are handled meanwhile.
class KestrelCli
{
public:
    // Exit statuses of every sub-command.
    enum Status
    {
        Ok = 0,
        UsageError = 1,
        NoPort = 2,
        NoAnswer = 3,
        NoVersion = 4,
        PackageError = 5,
        UpgradeFailed = 6,
        ReplugAdapter = 7,
        Abnormal = 8,
        TimedOut = 9,
        CommandFailed = 10,
        RestartFailed = 11,
        // Written and restarted, but a bootloader refused to read a part back (read protection).
        NotVerified = 12,
        // Written and restarted, but a part reports another version than the package's.
        WrongVersion = 13,
        // A board on the port is in its bootloader and does not start its firmware (its
        // flash was left half written): only kestrel-cli upgrade can help it.
        NeedsFirmware = 14
    };

    KestrelCli();
    // Runs the sub-command. With --json, a failure always ends in the documented error
    // object on standard output, also when it came before the command's report started.
    int run(const QStringList &arguments);

private:
    // The sub-command's set-up and run, with the stop on an ending signal.
    int runArguments(const QStringList &arguments);
    int runCommand(const QString &command, const QStringList &arguments);
    // After an ending signal: releases the ports and gives the signal's exit status.
    int endStopped(const QString &command);
    int runPorts(const QStringList &arguments);
    int runVersions(const QStringList &arguments);
    // versions on a port whose board sits in its bootloader without a firmware: the card
    // with its MCU so marked, and status NeedsFirmware.
    int reportBoardInBootloader(const ChassisConnect::Result &link, bool json);
    int usage(int status);

    // Declared before the streams that write into them.
    OutputTap m_outTap{stdout};
    OutputTap m_errTap{stderr};
    QTextStream m_out;
    QTextStream m_err;
    // What a command still prints after it was asked to stop goes here, unread.
    QString m_discarded;
};
