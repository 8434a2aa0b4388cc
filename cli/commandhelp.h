#pragma once

#include <QString>
#include <QStringList>

// The help texts of kestrel-cli: the overview (--help, and the source of the man page)
// and one text per sub-command ("kestrel-cli <command> --help").
class CommandHelp
{
public:
    static QString overview();
    // Empty for a name that is no command.
    static QString forCommand(const QString &command);
    static QStringList commands();
};
