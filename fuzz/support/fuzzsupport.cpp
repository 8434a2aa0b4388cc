#include "fuzz/support/fuzzsupport.h"

#include "applog/spdlogapplication.h"
#include "systemcomm/devicelog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <memory>

namespace {

// Made once in initialise() and kept for the life of the process; the folder goes with it
// when the process ends normally (libFuzzer returns from main at the end of a timed run).
QTemporaryDir *g_scratch = nullptr;

void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

namespace FuzzSupport {

void initialise(int *argc, char ***argv)
{
    // Qt keeps the references to argc and argv, so both must outlive the application.
    static int qtArgc = 1;
    static char *qtArgv[] = {argc && *argc > 0 ? (*argv)[0] : const_cast<char *>("kestrel-fuzz"), nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(qtArgc, qtArgv); // lives until the process ends
    // Millions of inputs would otherwise write millions of log lines.
    qInstallMessageHandler(dropMessage);
    LG::SpdlogApplication::instance().logger()->set_level(spdlog::level::off);
    // The device log would go to the user's log folder: a logger that drops its lines
    // takes its registered name first, so DeviceLog::logger() finds it.
    auto deviceLog = std::make_shared<spdlog::logger>(DeviceLog::kLoggerName,
                                                      std::make_shared<spdlog::sinks::null_sink_mt>());
    spdlog::drop(DeviceLog::kLoggerName);
    spdlog::register_logger(deviceLog);

    static QTemporaryDir scratch(QDir(QDir::tempPath()).filePath(QStringLiteral("kestrel-fuzz-XXXXXX")));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "fuzz: no scratch folder below %s\n", qPrintable(QDir::tempPath()));
        std::abort();
    }
    g_scratch = &scratch;
}

QString scratchFolder()
{
    return g_scratch->path();
}

QString writeScratchFile(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(scratchFolder()).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void propertyFailed(const char *property, const char *file, int line)
{
    std::fprintf(stderr, "fuzz: property broken at %s:%d: %s\n", file, line, property);
    std::fflush(stderr);
    __builtin_trap();
}

} // namespace FuzzSupport
