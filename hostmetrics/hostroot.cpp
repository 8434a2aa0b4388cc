#include "hostroot.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace hm {
namespace performance {

HostRoot::HostRoot(std::filesystem::path root) : m_root(std::move(root)) {}

std::filesystem::path HostRoot::path(const std::string &relative) const
{
    return m_root / std::filesystem::path(relative).relative_path();
}

std::optional<std::string> HostRoot::readText(const std::string &relative) const
{
    std::ifstream in(path(relative), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // Files under /proc and /sys report a size of 0 or 4096, so read to the end instead.
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    return text.str();
}

std::optional<std::string> HostRoot::readLine(const std::string &relative) const
{
    std::optional<std::string> text = readText(relative);
    if (!text) {
        return std::nullopt;
    }
    const std::size_t end = text->find('\n');
    if (end != std::string::npos) {
        text->resize(end);
    }
    return text;
}

std::optional<std::uint64_t> HostRoot::readNumber(const std::string &relative) const
{
    const std::optional<std::string> line = readLine(relative);
    if (!line || line->empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : *line) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

std::string HostRoot::linkTargetName(const std::filesystem::path &link)
{
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(link, error);
    if (error) {
        return {};
    }
    return target.filename().string();
}

} // namespace performance
} // namespace hm
