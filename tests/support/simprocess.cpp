#include "support/simprocess.h"
#include "support/testpaths.h"

#include <QDeadlineTimer>

SimProcess::SimProcess(const QStringList &options)
{
#ifdef KESTREL_HAS_SIM
    m_process.start(TestPaths::sim(), options);
    if (!m_process.waitForStarted(5000))
        return;
    QDeadlineTimer deadline(5000);
    while (!m_process.canReadLine() && !deadline.hasExpired())
        m_process.waitForReadyRead(100);
    const QString line = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    m_output = line;
    if (line.startsWith(QLatin1String("PTY ")))
        m_pty = line.mid(4);
#else
    Q_UNUSED(options);
#endif
}

QString SimProcess::log()
{
    m_process.waitForReadyRead(0);
    m_log += QString::fromLocal8Bit(m_process.readAllStandardError());
    return m_log;
}

SimProcess::~SimProcess()
{
    kill();
}

void SimProcess::kill()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}
