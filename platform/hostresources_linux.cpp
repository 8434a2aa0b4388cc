/*
 * Linux readers for the host figures: processor and memory load are parsed from /proc text under a
 * given root, the disk share sums statvfs results over the disk mount points found in a mounts
 * table, and the IPv4 address comes from the interface list or, failing that, from resolving the
 * host name. Each function keeps no state; the CPU figure needs two readCpuTimes results taken
 * some time apart.
 */
#include "platform/hostresources.h"

#include <QFile>
#include <QSet>
#include <QTextStream>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Joins without a doubled slash: root "/" gives "/proc/stat", root "/tmp/rec/" gives
// "/tmp/rec/proc/stat".
QString under(const QString &root, const char *path)
{
    QString base = root;
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1String(path);
}

// A missing or unreadable file yields an empty array, which the parsers then reject as having no
// usable fields.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool isLoopback(in_addr address)
{
    // s_addr is in network order; after ntohl the top byte is the first octet, so any 127.x.x.x
    // address counts.
    return (ntohl(address.s_addr) >> 24) == 127;
}

QStringList parts(in_addr address)
{
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &address, text, sizeof text))
        return {};
    return QString::fromLatin1(text).split(QLatin1Char('.'));
}

// The mount table escapes blanks in paths as octal sequences (\040).
QString unescapeMountPath(const QByteArray &field)
{
    QByteArray out;
    for (int i = 0; i < field.size(); ++i) {
        // Only a backslash followed by three more bytes is decoded: "/mnt/my\040disk" becomes
        // "/mnt/my disk"; a backslash without three octal digits is kept as it is.
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    return QString::fromLocal8Bit(out);
}

} // namespace

std::optional<HostResources::CpuTimes> HostResources::readCpuTimes(const QString &root)
{
    const QByteArray stat = readAll(under(root, "/proc/stat"));
    // simplified() collapses the double blank after "cpu", so "cpu  10 2 5 100" splits into five
    // fields.
    const QList<QByteArray> first = stat.left(stat.indexOf('\n')).simplified().split(' ');
    // The label plus at least user, nice, system and idle are needed; any non-numeric field
    // rejects the whole reading.
    if (first.size() < 5 || first.at(0) != "cpu")
        return std::nullopt;
    CpuTimes times;
    for (int i = 1; i < first.size(); ++i) {
        bool ok = false;
        const quint64 value = first.at(i).toULongLong(&ok);
        if (!ok)
            return std::nullopt;
        // guest and guest_nice are already counted in user and nice.
        if (i <= int(times.columns.size()))
            times.columns[size_t(i - 1)] = value;
    }
    return times;
}

quint64 HostResources::CpuTimes::total() const
{
    quint64 sum = 0;
    for (quint64 column : columns)
        sum += column;
    return sum;
}

std::optional<double> HostResources::cpuPercent(const CpuTimes &a, const CpuTimes &b)
{
    CpuTimes step;
    for (size_t i = 0; i < step.columns.size(); ++i)
        step.columns[i] = b.columns[i] > a.columns[i] ? b.columns[i] - a.columns[i] : 0;
    const double total = double(step.total());
    // Two equal readings give a zero step, which would divide by zero.
    if (total <= 0)
        return std::nullopt;
    const double idle = double(step.idle());
    // Example: steps of user 30, system 10 and idle 60 give (100 - 60) / 100 = 40 percent.
    return qBound(0.0, (total - idle) / total * 100.0, 100.0);
}

std::optional<int> HostResources::memoryPercent(const QString &root)
{
    const QByteArray meminfo = readAll(under(root, "/proc/meminfo"));
    // -1 marks a key not yet seen, so a file lacking either key returns nullopt.
    qint64 total = -1;
    qint64 available = -1;
    for (const QByteArray &line : meminfo.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        if (fields.at(0) == "MemTotal:")
            total = fields.at(1).toLongLong();
        else if (fields.at(0) == "MemAvailable:")
            available = fields.at(1).toLongLong();
    }
    if (total <= 0 || available < 0)
        return std::nullopt;
    // Single precision, as the chassis' figures have always been computed.
    return int(float(total - available) / float(total) * 100.0f);
}

bool HostResources::isDiskFileSystem(const QString &type)
{
    static const QSet<QString> disks = {
        QStringLiteral("ext2"),     QStringLiteral("ext3"),     QStringLiteral("ext4"),
        QStringLiteral("xfs"),      QStringLiteral("btrfs"),    QStringLiteral("zfs"),
        QStringLiteral("f2fs"),     QStringLiteral("jfs"),      QStringLiteral("nilfs2"),
        QStringLiteral("bcachefs"), QStringLiteral("reiserfs"), QStringLiteral("vfat"),
        QStringLiteral("exfat"),    QStringLiteral("ntfs"),     QStringLiteral("ntfs3"),
        QStringLiteral("fuseblk"),  QStringLiteral("hfsplus")};
    return disks.contains(type);
}

QStringList HostResources::realMountPoints(const QString &mountsTable)
{
    QStringList points;
    QSet<QString> sources;
    for (const QByteArray &line : readAll(mountsTable).split('\n')) {
        // Fields are split on single blanks, which is reliable because blanks inside paths arrive
        // escaped.
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3 || !isDiskFileSystem(QString::fromLatin1(fields.at(2))))
            continue;
        QString source = unescapeMountPath(fields.at(0));
        // The datasets of a ZFS pool ("rpool/ROOT/debian") share the pool's free space.
        if (fields.at(2) == "zfs")
            source = QStringLiteral("zfs:") + source.section(QLatin1Char('/'), 0, 0);
        if (sources.contains(source))
            continue;
        sources.insert(source);
        points << unescapeMountPath(fields.at(1));
    }
    return points;
}

std::optional<int> HostResources::diskPercent(const QString &mountsTable, const SystemCalls &calls)
{
    double total = 0;
    double used = 0;
    for (const QString &point : realMountPoints(mountsTable)) {
        struct statvfs fs = {};
        // A mount point that cannot be queried, or reports no blocks, is left out of both sums.
        if (calls.statvfs(QFile::encodeName(point).constData(), &fs) != 0 || fs.f_blocks == 0)
            continue;
        total += double(fs.f_blocks) * double(fs.f_frsize);
        // f_bfree counts all free blocks, including those reserved for root, so reserved space is
        // not counted as used.
        used += double(fs.f_blocks - fs.f_bfree) * double(fs.f_frsize);
    }
    if (total <= 0)
        return std::nullopt;
    // Example: 200 GiB total with 75.9 GiB used gives 37.95, truncated to 37.
    return int(used / total * 100.0);
}

std::optional<QStringList> HostResources::nameIpv4Parts()
{
    char name[256] = {};
    // One byte is held back and the buffer starts zeroed, so the name stays terminated even if it
    // was cut short.
    if (gethostname(name, sizeof name - 1) != 0)
        return std::nullopt;
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    addrinfo *found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0)
        return std::nullopt;
    std::optional<QStringList> result;
    // Hosts often map their own name to 127.0.1.1; the chassis needs a reachable address.
    for (addrinfo *a = found; a && !result; a = a->ai_next) {
        // The AF_INET hint means every returned ai_addr is a sockaddr_in.
        const in_addr address = reinterpret_cast<sockaddr_in *>(a->ai_addr)->sin_addr;
        if (!isLoopback(address))
            result = parts(address);
    }
    freeaddrinfo(found);
    // Anything other than four dotted parts is treated as no address.
    if (result && result->size() == 4)
        return result;
    return std::nullopt;
}

std::optional<QStringList> HostResources::ipv4Parts()
{
    if (std::optional<QStringList> address = interfaceIpv4Parts())
        return address;
    return nameIpv4Parts();
}

std::optional<QStringList> HostResources::interfaceIpv4Parts()
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<QStringList> result;
    for (ifaddrs *i = list; i && !result; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        const in_addr address = reinterpret_cast<sockaddr_in *>(i->ifa_addr)->sin_addr;
        if (!isLoopback(address) && address.s_addr != 0)
            result = parts(address);
    }
    freeifaddrs(list);
    return result;
}
