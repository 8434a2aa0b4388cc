#pragma once
// Reads system files below a root folder ("/" on a running system, a fixture tree in tests).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace hm {
namespace performance {

class HostRoot
{
public:
    explicit HostRoot(std::filesystem::path root);

    // relative ("proc/stat") placed below the root.
    std::filesystem::path path(const std::string &relative) const;
    // The whole file; nullopt when it cannot be read.
    std::optional<std::string> readText(const std::string &relative) const;
    // The first line without its line end; nullopt when the file cannot be read.
    std::optional<std::string> readLine(const std::string &relative) const;
    // A file holding one unsigned decimal number (sysfs counters); nullopt when unreadable or
    // not a number.
    std::optional<std::uint64_t> readNumber(const std::string &relative) const;
    // The last component of a symbolic link's target (a sysfs driver or subsystem link); empty
    // when link is not a symbolic link.
    static std::string linkTargetName(const std::filesystem::path &link);

private:
    std::filesystem::path m_root;
};

} // namespace performance
} // namespace hm
