// Host figures for the alarm reports, read from recorded file trees.
#include "platform/captureinputs.h"
#include "platform/hostresources.h"
#include "platform/networkports.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <linux/videodev2.h>

namespace {

void write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

TEST(HostResources, CpuLoadBetweenTwoReadings)
{
    QTemporaryDir root;
    write(root.filePath("proc/stat"), "cpu  100 0 100 700 100 0 0 0 0 0\ncpu0 1 2 3 4\n");
    const auto first = HostResources::readCpuTimes(root.path());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->total, 1000u);
    EXPECT_EQ(first->idle, 800u);
    // 200 more busy, 200 more idle jiffies: half busy.
    write(root.filePath("proc/stat"), "cpu  200 0 200 900 100 0 0 0 50 0\n");
    const auto second = HostResources::readCpuTimes(root.path());
    ASSERT_TRUE(second);
    EXPECT_DOUBLE_EQ(*HostResources::cpuPercent(*first, *second), 50.0);
    EXPECT_FALSE(HostResources::cpuPercent(*second, *second)); // no time passed
    write(root.filePath("proc/stat"), "intr 1 2 3\n");
    EXPECT_FALSE(HostResources::readCpuTimes(root.path()));
}

TEST(HostResources, MemoryShare)
{
    QTemporaryDir root;
    write(root.filePath("proc/meminfo"), "MemTotal:  1000 kB\nMemFree: 10 kB\nMemAvailable:   333 kB\n");
    EXPECT_EQ(HostResources::memoryPercent(root.path()), 66);
    write(root.filePath("proc/meminfo"), "MemTotal:  1000 kB\n");
    EXPECT_FALSE(HostResources::memoryPercent(root.path()));
}

TEST(HostResources, OnlyRealFileSystemsCountOnce)
{
    QTemporaryDir root;
    write(root.filePath("mounts"), "proc /proc proc rw 0 0\n"
                                   "/dev/sda1 / ext4 rw 0 0\n"
                                   "tmpfs /run tmpfs rw 0 0\n"
                                   "/dev/sda1 /srv/bind ext4 rw 0 0\n"
                                   "/dev/sdb1 /media/my\\040disk ext4 rw 0 0\n"
                                   "overlay /var/lib/docker overlay rw 0 0\n");
    EXPECT_EQ(HostResources::realMountPoints(root.filePath("mounts")), (QStringList{"/", "/media/my disk"}));
    // The real machine: some share of its disks is in use.
    const auto disk = HostResources::diskPercent();
    if (disk) {
        EXPECT_GE(*disk, 0);
        EXPECT_LE(*disk, 100);
    }
}

TEST(HostResources, AddressHasFourParts)
{
    const auto parts = HostResources::ipv4Parts();
    if (!parts)
        GTEST_SKIP() << "this host has no IPv4 address";
    ASSERT_EQ(parts->size(), 4);
    EXPECT_NE(parts->first(), "127");
}

TEST(NetworkPorts, BlueFieldDataPortsInIndexOrder)
{
    QTemporaryDir root;
    struct If
    {
        const char *name;
        int index;
        const char *state;
        const char *model; // empty: none in the udev data
    };
    const If interfaces[] = {
        {"lo", 1, "unknown", ""},
        {"p0", 3, "up", "MT42822 BlueField-2 integrated ConnectX-6 Dx network controller"},
        {"p1", 4, "down", "MT42822 BlueField-2 integrated ConnectX-6 Dx network controller"},
        {"oob", 2, "up", "MT42822 BlueField-2 SoC Management Interface"},
        {"p2", 5, "up", "MT42822 BlueField-2 integrated ConnectX-6 Dx network controller"},
        {"eno1", 6, "up", ""},
    };
    for (const If &i : interfaces) {
        const QString dir = root.filePath(QStringLiteral("sys/class/net/%1").arg(i.name));
        write(dir + "/ifindex", QByteArray::number(i.index) + "\n");
        write(dir + "/operstate", QByteArray(i.state) + "\n");
        if (*i.model)
            write(root.filePath(QStringLiteral("run/udev/data/n%1").arg(i.index)),
                  QByteArray("I:1\nE:ID_MODEL_FROM_DATABASE=") + i.model + "\n");
    }
    // A driver link names the adapter when the hardware database does not.
    QDir().mkpath(root.filePath("sys/bus/pci/drivers/e1000e"));
    QDir().mkpath(root.filePath("sys/class/net/eno1/device"));
    QFile::link(root.filePath("sys/bus/pci/drivers/e1000e"),
                root.filePath("sys/class/net/eno1/device/driver"));

    const QList<NetworkPorts::Adapter> adapters = NetworkPorts::adapters(root.path());
    ASSERT_EQ(adapters.size(), 6);
    EXPECT_EQ(adapters[1].name, "oob"); // index order
    EXPECT_EQ(adapters[5].description, "e1000e");
    EXPECT_EQ(NetworkPorts::dataPortLinks(adapters), (QList<bool>{true, false, true}));
}

TEST(CaptureInputs, SignalLockRule)
{
    EXPECT_TRUE(CaptureInputs::locked(0));
    EXPECT_FALSE(CaptureInputs::locked(V4L2_IN_ST_NO_SIGNAL));
    EXPECT_FALSE(CaptureInputs::locked(V4L2_IN_ST_NO_SYNC));
    EXPECT_TRUE(CaptureInputs::locked(V4L2_IN_ST_NO_COLOR));
    // Nodes that are not devices are no inputs.
    QTemporaryDir dev;
    write(dev.filePath("video0"), "not a device");
    const CaptureInputs::State state = CaptureInputs::scan(dev.path());
    EXPECT_TRUE(state.online.isEmpty());
    EXPECT_TRUE(state.offline.isEmpty());
}

} // namespace
