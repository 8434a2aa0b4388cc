#include "shell/logsetup.h"

#include "applog/applogmacros.h"
#include "applog/spdlogapplication.h"
#include "common/appfolders.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <iostream>

namespace {

constexpr int kAllLevels = 0;
// Debug lines carry whole style sheets and every frame in hex: too much for a terminal.
constexpr int kWarningsUp = spdlog::level::warn;
constexpr uint64_t kMaxLogFileSize = 10485760;
constexpr uint64_t kMaxLogFiles = 50;
const char *const kConsolePattern = "%^%H:%M:%S.%e [%t] [%l] [%n] %v%$";
const char *const kFilePattern = "%Y-%m-%d %H:%M:%S.%e [%t] [%l] [%n] %v";

// Where Qt's messages go; set once at start, read from every thread.
std::atomic<LG::SpdlogBase *> s_qtTarget{nullptr};

spdlog::level::level_enum levelFor(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return spdlog::level::debug;
    case QtInfoMsg:
        return spdlog::level::info;
    case QtWarningMsg:
        return spdlog::level::warn;
    case QtCriticalMsg:
        return spdlog::level::err;
    case QtFatalMsg:
        return spdlog::level::critical;
    }
    return spdlog::level::trace;
}

void qtMessageToLog(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    LG::SpdlogBase *log = s_qtTarget.load();
    if (!log)
        return;
    const QByteArray text = message.toLocal8Bit();
    const auto logger = log->logger();
    // Logged as a plain string: braces in Qt messages are text, not format fields.
    logger->log(levelFor(type), spdlog::string_view_t(text.constData(), static_cast<size_t>(text.size())));
    // Qt aborts right after a fatal message; keep what led up to it.
    if (type == QtFatalMsg)
        logger->flush();
}

} // namespace

bool LogSetup::init(bool verbose)
{
    return init(LG::SpdlogApplication::instance(), AppFolders::mainLogFile(),
                verbose ? Console::Everything : Console::WarningsUp);
}

bool LogSetup::verboseRequested(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--verbose"));
}

QString LogSetup::cliLogFile()
{
    return AppFolders::logFolder() + QDir::separator() + QStringLiteral("kestrel-cli");
}

bool LogSetup::initWithoutConsole()
{
    return init(LG::SpdlogApplication::instance(), cliLogFile(), Console::None);
}

bool LogSetup::init(LG::SpdlogBase &log, const QString &logFile, Console console)
{
    // A folder that cannot be made shows up as the file sink's error below.
    QDir().mkpath(QFileInfo(logFile).absolutePath());

    bool ok =
        console == Console::None ||
        log.appendConsoleSink(console == Console::Everything ? kAllLevels : kWarningsUp, kConsolePattern);
    if (ok) {
        ok = log.appendRotatingFileSink(kAllLevels, kFilePattern, logFile.toLocal8Bit().toStdString(),
                                        kMaxLogFileSize, kMaxLogFiles);
    }
    if (!ok) {
        const std::string error = log.lastError();
        // Diagnostics go to standard error: standard output may carry a JSON report.
        std::cerr << "Log init failed: " << (error.empty() ? std::string("unknow") : error) << std::endl;
    }

    log.setupLogger();
    s_qtTarget.store(&log);
    qInstallMessageHandler(qtMessageToLog);
    return ok;
}

void LogSetup::crashBanner()
{
    KLOG_INFO("####################################################");
    KLOG_INFO("#                    Crash                         #");
    KLOG_INFO("####################################################");
    LG::SpdlogApplication::instance().flush();
    LG::SpdlogApplication::instance().shutdownLogger();
}
