// Host figures for the alarm reports, read from recorded file trees.
#include "platform/captureinputs.h"
#include "platform/hostresources.h"
#include "platform/networkports.h"
#include "support/messagecapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <linux/videodev2.h>
#include <map>
#include <sys/statvfs.h>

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
    EXPECT_EQ(first->total(), 1000u);
    EXPECT_EQ(first->idle(), 800u);
    // 200 more busy, 200 more idle jiffies: half busy.
    write(root.filePath("proc/stat"), "cpu  200 0 200 900 100 0 0 0 50 0\n");
    const auto second = HostResources::readCpuTimes(root.path());
    ASSERT_TRUE(second);
    EXPECT_DOUBLE_EQ(*HostResources::cpuPercent(*first, *second), 50.0);
    EXPECT_FALSE(HostResources::cpuPercent(*second, *second)); // no time passed
    write(root.filePath("proc/stat"), "intr 1 2 3\n");
    EXPECT_FALSE(HostResources::readCpuTimes(root.path()));
}

// The kernel lets idle and iowait step back between readings; each column's step counts
// from 0, so a busy interval still reads busy instead of "no reading".
TEST(HostResources, ACounterSteppingBackCountsAsNoStep)
{
    const struct
    {
        const char *label;
        const char *first;
        const char *second;
        double percent;
    } cases[] = {
        // iowait 100 -> 90: idle grows by 100, busy by 300 -> 75 %.
        {"iowait steps back", "cpu  100 0 100 700 100 0 0 0", "cpu  300 0 200 800 90 0 0 0", 75.0},
        // idle 700 -> 695 and iowait unchanged: all 400 of the step are busy.
        {"idle steps back", "cpu  100 0 100 700 100 0 0 0", "cpu  400 0 200 695 100 0 0 0", 100.0},
        // Only the idle column moved: nothing busy.
        {"only idle", "cpu  100 0 100 700 100 0 0 0", "cpu  100 0 100 900 100 0 0 0", 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir root;
        write(root.filePath("proc/stat"), QByteArray(c.first) + "\n");
        const auto first = HostResources::readCpuTimes(root.path());
        write(root.filePath("proc/stat"), QByteArray(c.second) + "\n");
        const auto second = HostResources::readCpuTimes(root.path());
        ASSERT_TRUE(first && second);
        const auto percent = HostResources::cpuPercent(*first, *second);
        ASSERT_TRUE(percent);
        EXPECT_DOUBLE_EQ(*percent, c.percent);
    }
}

TEST(HostResources, MemoryShare)
{
    QTemporaryDir root;
    write(root.filePath("proc/meminfo"), "MemTotal:  1000 kB\nMemFree: 10 kB\nMemAvailable:   333 kB\n");
    EXPECT_EQ(HostResources::memoryPercent(root.path()), 66);
    write(root.filePath("proc/meminfo"), "MemTotal:  1000 kB\n");
    EXPECT_FALSE(HostResources::memoryPercent(root.path()));
}

// Disks are chosen by file-system type: a root on ZFS or on a btrfs subvolume counts, a
// squashfs image (always full) does not, and a pool or device counts once.
const char *const kMounts = "proc /proc proc rw 0 0\n"
                            "rpool/ROOT/debian / zfs rw 0 0\n"
                            "rpool/home /home zfs rw 0 0\n"
                            "tmpfs /run tmpfs rw 0 0\n"
                            "/dev/loop3 /snap/core22/1380 squashfs ro 0 0\n"
                            "/dev/nvme0n1p2 /data btrfs rw,subvol=/@data 0 0\n"
                            "/dev/nvme0n1p2 /srv btrfs rw,subvol=/@srv 0 0\n"
                            "/dev/sdb1 /media/my\\040disk ext4 rw 0 0\n"
                            "overlay /var/lib/docker overlay rw 0 0\n"
                            "/dev/sr0 /media/cdrom iso9660 ro 0 0\n";

TEST(HostResources, DisksAreChosenByFileSystemType)
{
    QTemporaryDir root;
    write(root.filePath("mounts"), kMounts);
    EXPECT_EQ(HostResources::realMountPoints(root.filePath("mounts")),
              (QStringList{"/", "/data", "/media/my disk"}));
}

// statvfs answers from a table: blocks, free blocks, fragment size per mount point.
SystemCalls diskFixture(const std::map<std::string, std::array<unsigned long, 3>> &disks)
{
    SystemCalls calls = SystemCalls::real();
    calls.statvfs = [disks](const char *path, struct statvfs *out) {
        const auto it = disks.find(path);
        if (it == disks.end()) {
            errno = ENOENT;
            return -1;
        }
        std::memset(out, 0, sizeof *out);
        out->f_blocks = it->second[0];
        out->f_bfree = it->second[1];
        out->f_frsize = it->second[2];
        return 0;
    };
    return calls;
}

TEST(HostResources, DiskShareAddsUpTheChosenDisks)
{
    QTemporaryDir root;
    write(root.filePath("mounts"), kMounts);
    const QString table = root.filePath("mounts");
    // / : 1000 of 4000 used (4 KiB blocks); /data: 3000 of 4000 used; /media/my disk:
    // 1/2 of 8000 1-KiB blocks, i.e. 2000 4-KiB blocks. Squashfs would be 100 % if counted.
    const SystemCalls calls = diskFixture({{"/", {4000, 3000, 4096}},
                                           {"/data", {4000, 1000, 4096}},
                                           {"/media/my disk", {8000, 4000, 1024}},
                                           {"/snap/core22/1380", {100, 0, 4096}}});
    // used 1000 + 3000 + 1000 = 5000 of 4000 + 4000 + 2000 = 10000 blocks of 4 KiB.
    EXPECT_EQ(HostResources::diskPercent(table, calls), 50);

    // A root without a device node alone still gives its share, not 0.
    write(root.filePath("zfs-only"), "rpool/ROOT/debian / zfs rw 0 0\n");
    EXPECT_EQ(HostResources::diskPercent(root.filePath("zfs-only"), calls), 25);
    // Nothing readable: no figure.
    write(root.filePath("none"), "tmpfs /run tmpfs rw 0 0\n");
    EXPECT_FALSE(HostResources::diskPercent(root.filePath("none"), calls));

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
    EXPECT_FALSE(CaptureInputs::locked(V4L2_IN_ST_NO_POWER));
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

// Recorded V4L2 devices behind the system-call seam: what VIDIOC_QUERYCAP reports and
// the status of the current input; fd = node number + 100.
struct V4l2Node
{
    quint32 capabilities;
    quint32 deviceCaps; // used when capabilities has V4L2_CAP_DEVICE_CAPS
    int openError;      // errno of open; 0: opens
    bool inputReadable; // VIDIOC_G_INPUT / VIDIOC_ENUMINPUT answer
    quint32 status;     // v4l2_input.status
};

SystemCalls v4l2Fixture(const std::map<int, V4l2Node> &nodes)
{
    SystemCalls calls = SystemCalls::real();
    calls.open = [nodes](const char *path, int) {
        const int number = QString::fromLocal8Bit(path).section(QStringLiteral("video"), -1).toInt();
        const auto it = nodes.find(number);
        if (it == nodes.end() || it->second.openError != 0) {
            errno = it == nodes.end() ? ENOENT : it->second.openError;
            return -1;
        }
        return 100 + number;
    };
    calls.close = [](int) { return 0; };
    calls.ioctl = [nodes](int fd, unsigned long request, void *argument) {
        const V4l2Node &node = nodes.at(fd - 100);
        if (request == VIDIOC_QUERYCAP) {
            auto *caps = static_cast<v4l2_capability *>(argument);
            caps->capabilities = node.capabilities;
            caps->device_caps = node.deviceCaps;
            return 0;
        }
        if (!node.inputReadable) {
            errno = ENOTTY;
            return -1;
        }
        if (request == VIDIOC_G_INPUT) {
            *static_cast<int *>(argument) = 0;
            return 0;
        }
        if (request == VIDIOC_ENUMINPUT) {
            static_cast<v4l2_input *>(argument)->status = node.status;
            return 0;
        }
        errno = ENOTTY;
        return -1;
    };
    return calls;
}

TEST(CaptureInputs, CapabilityCheckAndInputStatus)
{
    constexpr quint32 Capture = V4L2_CAP_VIDEO_CAPTURE;
    constexpr quint32 WithDeviceCaps = V4L2_CAP_DEVICE_CAPS | Capture | V4L2_CAP_META_CAPTURE;
    const std::map<int, V4l2Node> nodes = {
        {0, {Capture, 0, 0, true, 0}},                                         // locked: input 0
        {1, {WithDeviceCaps, V4L2_CAP_META_CAPTURE, 0, true, 0}},              // metadata node: none
        {2, {Capture, 0, 0, true, V4L2_IN_ST_NO_SIGNAL}},                      // input 1, offline
        {3, {V4L2_CAP_VIDEO_OUTPUT, 0, 0, true, 0}},                           // an output: none
        {4, {WithDeviceCaps, V4L2_CAP_VIDEO_CAPTURE_MPLANE, 0, true, 0}},      // input 2, online
        {5, {Capture, 0, 0, false, 0}},                                        // status unknown: 3 offline
        {6, {Capture, 0, 0, true, V4L2_IN_ST_NO_POWER}},                       // input 4, offline
        {10, {Capture, 0, 0, true, V4L2_IN_ST_NO_SYNC | V4L2_IN_ST_NO_COLOR}}, // input 5, offline
        {11, {Capture, 0, 0, true, V4L2_IN_ST_NO_COLOR}},                      // input 6, online
    };
    QTemporaryDir dev;
    for (const auto &node : nodes)
        write(dev.filePath(QStringLiteral("video%1").arg(node.first)), "");
    write(dev.filePath("vbi0"), ""); // not a video node

    const CaptureInputs::State state = CaptureInputs::scan(dev.path(), v4l2Fixture(nodes));
    EXPECT_EQ(state.online, (QVector<int>{0, 2, 6}));
    EXPECT_EQ(state.offline, (QVector<int>{1, 3, 4, 5}));
}

TEST(CaptureInputs, ANodeThatCannotBeOpenedIsNamedOnce)
{
    const std::map<int, V4l2Node> nodes = {
        {0, {V4L2_CAP_VIDEO_CAPTURE, 0, EACCES, true, 0}},
        {1, {V4L2_CAP_VIDEO_CAPTURE, 0, 0, true, 0}},
    };
    QTemporaryDir dev;
    write(dev.filePath("video0"), "");
    write(dev.filePath("video1"), "");
    MessageCapture capture;
    for (int sample = 0; sample < 3; ++sample) {
        const CaptureInputs::State state = CaptureInputs::scan(dev.path(), v4l2Fixture(nodes));
        EXPECT_EQ(state.online, (QVector<int>{0}));
    }
    const QStringList warnings = capture.startingWith(QStringLiteral("capture inputs: cannot open"));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().contains(dev.filePath("video0")));
    EXPECT_TRUE(warnings.first().contains(QStringLiteral("\"video\" group")));
}

} // namespace
