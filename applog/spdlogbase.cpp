#include "applog/spdlogbase.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <exception>

namespace LG {

namespace {

bool validLevel(int level)
{
    return level >= spdlog::level::trace && level <= spdlog::level::off;
}

std::shared_ptr<spdlog::logger> makeLogger(std::vector<spdlog::sink_ptr> sinks)
{
    auto logger = std::make_shared<spdlog::logger>(SpdlogBase::loggerName(), sinks.begin(), sinks.end());
    // The sinks decide what they keep; the logger passes everything on.
    logger->set_level(spdlog::level::trace);
    // Warnings and errors reach the disk at once, so the last lines before a failure
    // are not lost; the rest within a second (SpdlogBase's flusher).
    logger->flush_on(spdlog::level::warn);
    return logger;
}

} // namespace

SpdlogBase::SpdlogBase()
    : m_logger(makeLogger({})), m_flusher(std::make_unique<spdlog::details::periodic_worker>(
                                    [this] { flush(); }, std::chrono::seconds(1)))
{
}

SpdlogBase::~SpdlogBase()
{
    m_flusher.reset();
    shutdownLogger();
}

bool SpdlogBase::fail(const std::string &text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastError = text;
    return false;
}

bool SpdlogBase::appendConsoleSink(int level, const std::string &pattern)
{
    return appendConfiguredSink("console sink", level, pattern,
                                [] { return std::make_shared<spdlog::sinks::stdout_color_sink_mt>(); });
}

bool SpdlogBase::appendRotatingFileSink(int level, const std::string &pattern, const std::string &fileName,
                                        uint64_t maxFileSize, uint64_t maxFiles)
{
    // Opens (and creates) the file now, so a bad path is reported here and not at the
    // first line.
    return appendConfiguredSink("rotating file sink", level, pattern, [&] {
        return std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
            fileName, static_cast<std::size_t>(maxFileSize), static_cast<std::size_t>(maxFiles));
    });
}

bool SpdlogBase::appendConfiguredSink(const char *what, int level, const std::string &pattern,
                                      const std::function<spdlog::sink_ptr()> &make)
{
    if (!validLevel(level))
        return fail(std::string(what) + ": invalid level " + std::to_string(level));
    try {
        spdlog::sink_ptr sink = make();
        sink->set_level(static_cast<spdlog::level::level_enum>(level));
        sink->set_pattern(pattern);
        return appendSink(sink);
    } catch (const std::exception &e) {
        return fail(e.what());
    } catch (...) {
        return fail(std::string());
    }
}

bool SpdlogBase::appendSink(const spdlog::sink_ptr &sink)
{
    if (!sink)
        return fail("null sink");
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sinks.push_back(sink);
    } catch (...) {
        return fail("cannot add the sink");
    }
    return true;
}

bool SpdlogBase::setupLogger()
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_logger = makeLogger(m_sinks);
        return true;
    } catch (const std::exception &e) {
        m_lastError = e.what();
        return false;
    } catch (...) {
        m_lastError.clear();
        return false;
    }
}

std::shared_ptr<spdlog::logger> SpdlogBase::logger() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_logger;
}

void SpdlogBase::flush()
{
    try {
        logger()->flush();
    } catch (...) {
        // flush() reports sink errors through spdlog's own error handler already.
    }
}

void SpdlogBase::shutdownLogger()
{
    std::shared_ptr<spdlog::logger> old;
    try {
        std::shared_ptr<spdlog::logger> empty = makeLogger({});
        std::lock_guard<std::mutex> lock(m_mutex);
        old.swap(m_logger);
        m_logger = std::move(empty);
        m_sinks.clear();
    } catch (...) {
        return;
    }
    try {
        old->flush();
    } catch (...) {
    }
}

std::string SpdlogBase::lastError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastError;
}

} // namespace LG
