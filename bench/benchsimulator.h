#pragma once
// The chassis simulator for a benchmark: started on a stable link path, stopped with the
// object. Found through KESTREL_SIM_PATH or beside the benchmark (both land in bin/).
#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace BenchSupport {

// Benchmarks measure the program, not its log output.
inline void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

class Simulator
{
public:
    Simulator(const QString &linkPath, const QStringList &options)
    {
        const QString fromEnv = qEnvironmentVariable("KESTREL_SIM_PATH");
        const QString path = fromEnv.isEmpty()
                                 ? QCoreApplication::applicationDirPath() + QStringLiteral("/kestrel-sim")
                                 : fromEnv;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(path, QStringList{QStringLiteral("--link"), linkPath} + options);
        if (m_process.waitForStarted(5000)) {
            while (!m_process.canReadLine() && m_process.waitForReadyRead(5000)) {
            }
            if (QString::fromUtf8(m_process.readLine()).startsWith(QLatin1String("PTY ")))
                m_link = linkPath;
        }
        if (m_link.isEmpty())
            std::fprintf(stderr, "kestrel-sim not usable at %s\n", qPrintable(path));
    }
    ~Simulator()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    // The link path, empty when the simulator did not start.
    QString link() const { return m_link; }

private:
    QProcess m_process;
    QString m_link;
};

} // namespace BenchSupport
