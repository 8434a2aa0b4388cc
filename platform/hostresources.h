#pragma once
// The host figures the alarm reporter sends to the chassis: processor and memory load,
// the used share of the fixed disks, and the host's IPv4 address. Every reader takes the
// root of the file tree it reads (tests give a recorded tree). Any thread; no state.
#include "platform/systemcalls.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class HostResources
{
public:
    // Jiffies of all processors together, from the first line of /proc/stat.
    struct CpuTimes
    {
        // user, nice, system, idle, iowait, irq, softirq, steal (missing columns are 0)
        std::array<quint64, 8> columns{};
        quint64 idle() const { return columns[3] + columns[4]; }
        quint64 total() const;
    };
    static std::optional<CpuTimes> readCpuTimes(const QString &root = QStringLiteral("/"));
    // Busy share between two readings, 0..100; nullopt when no time passed. Each column's
    // step counts from 0 up: the kernel lets idle and iowait step back a little.
    static std::optional<double> cpuPercent(const CpuTimes &first, const CpuTimes &second);

    // (MemTotal - MemAvailable) / MemTotal x 100, truncated; nullopt when unreadable.
    static std::optional<int> memoryPercent(const QString &root = QStringLiteral("/"));

    // Used share of the disk file systems, truncated; nullopt when there is none.
    static std::optional<int> diskPercent(const QString &mountsTable = QStringLiteral("/proc/self/mounts"),
                                          const SystemCalls &calls = SystemCalls::real());
    // The mount points diskPercent adds up, from a mounts table: those whose file-system
    // type keeps data on a disk (ext4, xfs, btrfs, zfs, ...), whatever their source is
    // called; read-only images (squashfs, iso9660) and memory file systems are not
    // disks. A source mounted twice (bind mounts, btrfs subvolumes) counts once, and so
    // does a ZFS pool, whose datasets share its free space.
    static QStringList realMountPoints(const QString &mountsTable);
    static bool isDiskFileSystem(const QString &type);

    // The host's IPv4 address split at "." (four parts): the first non-loopback address
    // of any interface (quick, no network traffic); nullopt when there is none.
    static std::optional<QStringList> interfaceIpv4Parts();
    // The host name's first non-loopback IPv4 address, through the resolver (may wait for
    // a name server: call it without holding a lock). nullopt when there is none.
    static std::optional<QStringList> nameIpv4Parts();
    // The interface address, else the host name's.
    static std::optional<QStringList> ipv4Parts();
};
