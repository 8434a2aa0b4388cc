#pragma once
// A writable copy of a recorded host file tree (proc, sys, run) for the host metrics tests,
// with helpers to change files between the two readings of a sample.
#include "hostmetrics/hostsources.h"
#include "support/testpaths.h"

#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class HostTree
{
public:
    // An empty root.
    HostTree() = default;
    // A copy of tests/hostmetrics/data/<fixture>.
    explicit HostTree(const char *fixture) { copyFrom(fixturePath(fixture)); }

    static std::filesystem::path fixturePath(const char *fixture)
    {
        return std::filesystem::path(TestPaths::testDataDir().toStdString()) / "hostmetrics" / "data" / fixture;
    }

    std::string root() const { return m_dir.path().toStdString(); }
    std::filesystem::path path(const std::string &relative) const
    {
        return std::filesystem::path(root()) / relative;
    }

    void write(const std::string &relative, const std::string &text) const
    {
        std::filesystem::create_directories(path(relative).parent_path());
        std::ofstream(path(relative), std::ios::binary | std::ios::trunc) << text;
    }

    // Lays tree over the root; files that exist in both are replaced. Symbolic links stay links.
    void copyFrom(const std::filesystem::path &tree) const
    {
        std::filesystem::copy(tree, root(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::copy_symlinks |
                                  std::filesystem::copy_options::overwrite_existing);
    }

    // Sources reading this tree; each wait is recorded in waits and then runs betweenReadings.
    hm::performance::HostSources sources(std::vector<std::chrono::milliseconds> &waits,
                                         std::function<void()> betweenReadings = {}) const
    {
        hm::performance::HostSources sources;
        sources.root = root();
        sources.sleep = [&waits, betweenReadings](std::chrono::milliseconds period) {
            waits.push_back(period);
            if (betweenReadings) {
                betweenReadings();
            }
        };
        sources.ipv4Addresses = [] { return std::vector<hm::performance::InterfaceAddress>(); };
        sources.nvmlLibrary = "libkestrel-test-no-nvml.so.1";
        return sources;
    }

private:
    QTemporaryDir m_dir;
};
