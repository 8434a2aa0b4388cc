#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A running kestrel-sim for a test: started with the given options, its pseudo-terminal
// path read from the first line it prints; killed when the object goes.
class SimProcess
{
public:
    explicit SimProcess(const QStringList &options = {});
    ~SimProcess();
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    bool started() const { return !m_pty.isEmpty(); }
    QString pty() const { return m_pty; }
    QString output() const { return m_output; }
    // What the simulator logged so far (its standard error).
    QString log();
    void kill();

private:
    QProcess m_process;
    QString m_pty;
    QString m_output;
    QString m_log;
};
