#pragma once

#include <QStringList>
#include <QTextStream>

// "kestrel-cli probe": greets the chassis; a port that stays silent is probed for a board
// waiting in its serial bootloader (the upgrade controller switches it through the
// adapter, asks it to synchronise and to identify itself, and restarts it), and what
// answered is printed. Main thread of a QCoreApplication.
class ProbeCommand
{
public:
    ProbeCommand(QTextStream &out, QTextStream &err);
    // arguments: program name first, then the command's own arguments.
    int run(const QStringList &arguments);

    // What a bootloader's identification answer says, from its bytes.
    static QString boardOf(const QByteArray &identification);

private:
    QTextStream &m_out;
    QTextStream &m_err;
};
