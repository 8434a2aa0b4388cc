#pragma once

#include "applog/spdlogapplication.h"

#include <fmt/format.h>

#include <exception>
#include <iterator>
#include <utility>

// Lines written straight to the program log (not through Qt's message functions) carry
// where they came from:  "<message> \n //<file>:<function>()#<line>."
#define KLOG_TRACE(...) KLOG_AT_LEVEL(spdlog::level::trace, __VA_ARGS__)
#define KLOG_DEBUG(...) KLOG_AT_LEVEL(spdlog::level::debug, __VA_ARGS__)
#define KLOG_INFO(...) KLOG_AT_LEVEL(spdlog::level::info, __VA_ARGS__)
#define KLOG_WARN(...) KLOG_AT_LEVEL(spdlog::level::warn, __VA_ARGS__)
#define KLOG_ERROR(...) KLOG_AT_LEVEL(spdlog::level::err, __VA_ARGS__)
#define KLOG_CRITICAL(...) KLOG_AT_LEVEL(spdlog::level::critical, __VA_ARGS__)

#define KLOG_AT_LEVEL(level, ...)                                                                            \
    ::LG::logWithLocation(level, ::LG::fileBaseName(__FILE__), static_cast<const char *>(__func__),          \
                          __LINE__, __VA_ARGS__)

namespace LG {

// The source file's name without its folders (either separator, so Windows paths work too).
constexpr const char *fileBaseName(const char *path)
{
    const char *name = path;
    for (const char *p = path; *p; ++p) {
        if (*p == '/' || *p == '\\')
            name = p + 1;
    }
    return name;
}

// Formats the message, appends the location suffix and logs it on the program log.
// A malformed format string logs the string itself instead of throwing.
template <typename... Args>
void logWithLocation(spdlog::level::level_enum level, const char *file, const char *function, int line,
                     fmt::format_string<Args...> format, Args &&...args)
{
    const auto logger = SpdlogApplication::instance().logger();
    if (!logger->should_log(level))
        return;
    try {
        fmt::memory_buffer text;
        try {
            fmt::format_to(std::back_inserter(text), format, std::forward<Args>(args)...);
        } catch (const std::exception &) {
            text.clear();
            const fmt::string_view raw = format;
            text.append(raw.data(), raw.data() + raw.size());
        }
        fmt::format_to(std::back_inserter(text), " \n //{}:{}()#{}.", file, function, line);
        logger->log(level, spdlog::string_view_t(text.data(), text.size()));
    } catch (...) {
        // Nothing sensible is left to do with a line that cannot be built.
    }
}

} // namespace LG
