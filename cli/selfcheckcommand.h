#pragma once

#include <QStringList>
#include <QTextStream>

struct CliError;

// "kestrel-cli selfcheck": runs the equipment self-check on the chassis' output unit
// and prints every reported value with its unit and verdict. Main thread of a
// QCoreApplication.
class SelfCheckCommand
{
public:
    SelfCheckCommand(QTextStream &out, QTextStream &err);
    // arguments: program name first, then the command's own arguments.
    int run(const QStringList &arguments);

private:
    // Some sub-queries went unanswered: exit 9, naming them.
    static CliError incompleteError(const QString &portName, const QStringList &missing,
                                    const QStringList &unreported);

    QTextStream &m_out;
    QTextStream &m_err;
};
