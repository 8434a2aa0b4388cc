#pragma once

#include <spdlog/common.h>
#include <spdlog/details/periodic_worker.h>
#include <spdlog/logger.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace LG {

// One logger built from a list of sinks. Sinks are appended first, then setupLogger()
// builds the logger from them. Every call may come from any thread; the sinks are the
// thread-safe (_mt) kind, so lines from several threads never interleave. No call lets
// an exception out: failures return false and leave their text in lastError().
// Warnings and errors reach the disk at once, everything else within a second (a thread
// of this object flushes every second; it ends with the object), so a program that is
// killed keeps its last lines.
class SpdlogBase
{
public:
    SpdlogBase();
    virtual ~SpdlogBase();
    SpdlogBase(const SpdlogBase &) = delete;
    SpdlogBase &operator=(const SpdlogBase &) = delete;

    // level: 0 trace .. 6 off, as spdlog counts them.
    bool appendConsoleSink(int level, const std::string &pattern);
    bool appendRotatingFileSink(int level, const std::string &pattern, const std::string &fileName,
                                uint64_t maxFileSize, uint64_t maxFiles);
    // Any other sink (a memory sink in tests, a second file); takes effect at setupLogger().
    bool appendSink(const spdlog::sink_ptr &sink);

    // Builds the logger from the sinks appended so far; with none it is a logger that
    // drops everything.
    bool setupLogger();
    // Never null: before setupLogger() and after shutdownLogger() it is a logger
    // without sinks, so early and late callers do not crash.
    std::shared_ptr<spdlog::logger> logger() const;
    void flush();
    // Flushes and forgets the sinks; the files are closed once the last user of the
    // old logger lets it go.
    void shutdownLogger();

    std::string lastError() const;

    static const char *loggerName() { return "Kestrel"; }

private:
    bool fail(const std::string &text);
    // Makes a sink, gives it the level and pattern and appends it; every failure on the
    // way comes back as false with its text.
    bool appendConfiguredSink(const char *what, int level, const std::string &pattern,
                              const std::function<spdlog::sink_ptr()> &make);

    mutable std::mutex m_mutex;
    std::vector<spdlog::sink_ptr> m_sinks;
    std::shared_ptr<spdlog::logger> m_logger;
    std::string m_lastError;
    // Last member: stopped and joined first when the object goes.
    std::unique_ptr<spdlog::details::periodic_worker> m_flusher;
};

} // namespace LG
