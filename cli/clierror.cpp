/*
 * Turns a command failure into text on standard error or into a JSON object, and keeps a copy of
 * the one printed last for lastPrinted. print flushes at once and returns the error's code, so a
 * caller can hand it straight back as the exit status; addTo adds the error object to a report and
 * sets "ok" to false.
 */
#include "cli/clierror.h"

#include "shell/logsetup.h"

#include <QDir>

namespace {
// Written and read on the command line's main thread only.
CliError g_lastPrinted;
} // namespace

CliError CliError::lastPrinted()
{
    return g_lastPrinted;
}

QString CliError::logPath()
{
    return QDir::toNativeSeparators(LogSetup::cliLogFile());
}

QJsonObject CliError::json() const
{
    return QJsonObject{{QStringLiteral("code"), code},
                       {QStringLiteral("message"), message},
                       {QStringLiteral("step"), step},
                       {QStringLiteral("log"), logPath()}};
}

int CliError::print(QTextStream &err, const QString &command) const
{
    err << "kestrel-cli" << (command.isEmpty() ? QString() : QStringLiteral(" ") + command) << ": " << message
        << "\n"
        << "  (step: " << step << "; program log: " << logPath() << ")\n";
    err.flush();
    g_lastPrinted = *this;
    return code;
}

QJsonObject CliError::addTo(QJsonObject report) const
{
    report.insert(QStringLiteral("ok"), false);
    report.insert(QStringLiteral("error"), json());
    return report;
}
