#pragma once
// The host figures the alarm reporter sends to the chassis: processor and memory load,
// the used share of the fixed disks, and the host's IPv4 address. Every reader takes the
// root of the file tree it reads (tests give a recorded tree). Any thread; no state.
#include <QString>
#include <QStringList>

#include <optional>

class HostResources
{
public:
    // Jiffies of all processors together, from the first line of /proc/stat.
    struct CpuTimes
    {
        quint64 idle = 0;  // idle + iowait
        quint64 total = 0; // every column
    };
    static std::optional<CpuTimes> readCpuTimes(const QString &root = QStringLiteral("/"));
    // Busy share between two readings, 0..100; nullopt when no time passed.
    static std::optional<double> cpuPercent(const CpuTimes &first, const CpuTimes &second);

    // (MemTotal - MemAvailable) / MemTotal x 100, truncated; nullopt when unreadable.
    static std::optional<int> memoryPercent(const QString &root = QStringLiteral("/"));

    // Used share of the real mounted file systems (block devices, each counted once),
    // truncated; nullopt when there is none.
    static std::optional<int> diskPercent(const QString &mountsTable = QStringLiteral("/proc/self/mounts"));
    // The mount points diskPercent adds up (one per device), from a mounts table.
    static QStringList realMountPoints(const QString &mountsTable);

    // The host's IPv4 address split at "." (four parts): the host name's first address
    // that is not a loopback one, else the first non-loopback address of any interface.
    // nullopt when there is none.
    static std::optional<QStringList> ipv4Parts();
};
