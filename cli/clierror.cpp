#include "cli/clierror.h"

#include "logsetup.h"

#include <QDir>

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
    return code;
}

QJsonObject CliError::addTo(QJsonObject report) const
{
    report.insert(QStringLiteral("ok"), false);
    report.insert(QStringLiteral("error"), json());
    return report;
}
