#pragma once

#include <QJsonObject>
#include <QString>
#include <QTextStream>

// Why a command failed, told the same way by every sub-command: on standard error as
// "kestrel-cli <command>: <message>" with the program log's path on the next line, and
// in --json output as an "error" object {code, message, step, log}. code is the exit
// status (a KestrelCli::Status value); step names the part of the command that failed
// ("connect", "identity", "read", "write", "verify", "upgrade: FPGA block 12", ...).
struct CliError
{
    int code = 0;
    QString message;
    QString step;

    bool isError() const { return code != 0; }

    // The command-line tool's log file, where the details of every step are.
    static QString logPath();
    QJsonObject json() const;
    // Writes the message and the log's path on err; returns code. The error is kept as the
    // process's last printed one.
    int print(QTextStream &err, const QString &command) const;
    // The error print() wrote last in this process (code 0 when none). Main thread.
    static CliError lastPrinted();
    // The report's JSON with the error object added under "error" (and "ok": false).
    QJsonObject addTo(QJsonObject report) const;
};
