#pragma once
// Runs one of the command-line tools with a given program configuration and collects
// what it printed.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace CliTesting {

struct ToolRun
{
    int status = -1; // -1: crashed or did not finish in time
    QString out;
    QString err;
};

// A program configuration that points the tools at the simulator's adapter socket and
// at no real port: the candidate list is empty and no adapter description matches.
// package: the lines of a [Package] section (none when empty).
inline QByteArray simConfig(const QString &socket, const QByteArray &package = QByteArray())
{
    return "[OptLan]\nlanguage=en\n[TimeOut]\ntimeout=2000\n" +
           (package.isEmpty() ? QByteArray() : "[Package]\n" + package) +
           "[Device]\nportDescriptions=No Such Adapter Description\nports=\nadapter=sim:" +
           QFile::encodeName(socket) + "\n";
}

// workDir: the tool's working folder (empty: this process's); tmpDir: its TMPDIR
// (empty: inherited).
inline ToolRun runTool(const QString &program, const QStringList &args, const QString &config,
                       const QString &dataHome, int timeoutMs = 90000, const QString &workDir = QString(),
                       const QString &tmpDir = QString())
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KESTREL_CONFIG"), config);
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    if (!tmpDir.isEmpty())
        env.insert(QStringLiteral("TMPDIR"), tmpDir);
    p.setProcessEnvironment(env);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(program, args);
    ToolRun r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Every entry below folder (hidden ones too), as paths relative to it, sorted.
inline QStringList entriesBelow(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
}

} // namespace CliTesting
