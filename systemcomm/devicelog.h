#pragma once
// The "MCU" device log: the lines the chassis sends about itself, kept in a rotating
// file of their own beside the program log.
//
// Threads: any thread may fetch or reopen the logger (a mutex serialises creation);
// the logger and its sink are the thread-safe kind.
#include <QString>

#include <spdlog/logger.h>

#include <cstddef>
#include <memory>

class DeviceLog
{
public:
    static constexpr const char *kLoggerName = "MCU";
    static constexpr std::size_t kMaxFileSize = 10485760; // 10 MiB per file
    static constexpr std::size_t kMaxFiles = 50;

    // The "MCU" logger, created on first use at AppFolders::deviceLogFile() (folder made
    // if missing) and shared by every caller after that. Never null: when the file
    // cannot be opened the caller gets a logger without sinks, a warning says why, and
    // the next call tries again.
    static std::shared_ptr<spdlog::logger> logger();
    // Points the "MCU" logger at another file (a tool with its own log folder, a test).
    // Loggers already handed out keep their file. False, with the old logger kept, when
    // the file cannot be opened.
    static bool reopen(const QString &file);
    // The file the current "MCU" logger writes to; empty when there is none yet.
    static QString fileName();
};
