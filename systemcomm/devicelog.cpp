#include "systemcomm/devicelog.h"

#include "common/appfolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <exception>
#include <mutex>

namespace {

// Serialises get-or-create, so two decoders built at once never race for the name.
std::mutex &creationMutex()
{
    static std::mutex mutex;
    return mutex;
}

// A registered logger writing to file, or null (with a warning) when the file cannot
// be opened. Replaces any "MCU" logger registered before.
std::shared_ptr<spdlog::logger> createRegistered(const QString &file)
{
    try {
        QDir().mkpath(QFileInfo(file).absolutePath());
        auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
            QFile::encodeName(file).toStdString(), DeviceLog::kMaxFileSize, DeviceLog::kMaxFiles, false);
        auto logger = std::make_shared<spdlog::logger>(DeviceLog::kLoggerName, std::move(sink));
        spdlog::drop(DeviceLog::kLoggerName);
        // Takes the registry's defaults (spdlog's default pattern) and registers the name.
        spdlog::initialize_logger(logger);
        // Device lines are rare and worth having on disk at once.
        logger->flush_on(spdlog::level::info);
        return logger;
    } catch (const std::exception &e) {
        qWarning("device log %s cannot be opened: %s", qPrintable(file), e.what());
    } catch (...) {
        qWarning("device log %s cannot be opened", qPrintable(file));
    }
    return nullptr;
}

} // namespace

std::shared_ptr<spdlog::logger> DeviceLog::logger()
{
    std::lock_guard<std::mutex> lock(creationMutex());
    if (auto existing = spdlog::get(kLoggerName))
        return existing;
    if (auto created = createRegistered(AppFolders::deviceLogFile()))
        return created;
    // Unregistered, so the next caller tries the file again.
    return std::make_shared<spdlog::logger>(kLoggerName);
}

bool DeviceLog::reopen(const QString &file)
{
    std::lock_guard<std::mutex> lock(creationMutex());
    return createRegistered(file) != nullptr;
}

QString DeviceLog::fileName()
{
    const auto logger = spdlog::get(kLoggerName);
    if (!logger)
        return {};
    for (const auto &sink : logger->sinks()) {
        if (const auto file = std::dynamic_pointer_cast<spdlog::sinks::rotating_file_sink_mt>(sink))
            return QFile::decodeName(QByteArray::fromStdString(file->filename()));
    }
    return {};
}
