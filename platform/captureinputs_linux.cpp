/*
 * Lists the host's video capture inputs for scan: nodes named video<N> are collected, sorted by N
 * and probed one by one. A probe opens the node, asks its capabilities and, for a capture node,
 * the status of its current input; the input is Offline unless that status is locked. Other nodes
 * and unopenable ones are skipped and take no index.
 */
#include "platform/captureinputs.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <mutex>

namespace {

// Repeats the call while a signal interrupts it; any other failure returns -1 with errno set.
int xioctl(const SystemCalls &calls, int fd, unsigned long request, void *argument)
{
    int result;
    do {
        result = calls.ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

// A node the user may not open is said once: the reporter samples every ten seconds.
void warnUnopenable(const QString &path, int error)
{
    static std::mutex lock;
    static QSet<QString> warned;
    {
        // The set is shared by every scanning thread; the path is recorded under the lock before
        // printing, so two racing callers print it once.
        std::lock_guard<std::mutex> guard(lock);
        if (warned.contains(path))
            return;
        warned.insert(path);
    }
    qWarning().noquote() << QStringLiteral(
                                "capture inputs: cannot open %1 (%2); its inputs are not reported. "
                                "Members of the \"video\" group may open it: "
                                "add this user to that group and log in again")
                                .arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

enum class Probe
{
    NotAnInput,
    Online,
    Offline
};

Probe probe(const QString &path, const SystemCalls &calls)
{
    const int fd = calls.open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Only permission failures are warned about; a node that is gone or busy is skipped
        // silently.
        if (errno == EACCES || errno == EPERM)
            warnUnopenable(path, errno);
        return Probe::NotAnInput;
    }
    Probe result = Probe::NotAnInput;
    v4l2_capability caps = {};
    if (xioctl(calls, fd, VIDIOC_QUERYCAP, &caps) == 0) {
        const quint32 device =
            (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
        if (device & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) {
            // The input the device captures from now; asking for its status cannot fail
            // more than "offline".
            int index = 0;
            v4l2_input input = {};
            result = Probe::Offline;
            if (xioctl(calls, fd, VIDIOC_G_INPUT, &index) == 0) {
                input.index = quint32(index);
                if (xioctl(calls, fd, VIDIOC_ENUMINPUT, &input) == 0 && CaptureInputs::locked(input.status))
                    result = Probe::Online;
            }
        }
    }
    calls.close(fd);
    return result;
}

} // namespace

bool CaptureInputs::locked(quint32 status)
{
    return (status & (V4L2_IN_ST_NO_POWER | V4L2_IN_ST_NO_SIGNAL | V4L2_IN_ST_NO_SYNC)) == 0;
}

CaptureInputs::State CaptureInputs::scan(const QString &devDir, const SystemCalls &calls)
{
    QList<QPair<int, QString>> nodes;
    const QDir dir(devDir);
    for (const QString &name : dir.entryList({QStringLiteral("video*")}, QDir::System | QDir::Files)) {
        bool ok = false;
        // Skips "video"; names such as "video" or "video0x" fail toInt and are left out.
        const int number = name.mid(5).toInt(&ok);
        if (ok)
            nodes.append({number, dir.filePath(name)});
    }
    // Sorting by number, not by name, puts video2 before video10.
    std::sort(nodes.begin(), nodes.end());

    State state;
    int index = 0;
    for (const auto &node : nodes) {
        const Probe p = probe(node.second, calls);
        if (p == Probe::NotAnInput)
            continue;
        (p == Probe::Online ? state.online : state.offline).append(index);
        // Only inputs advance the index: video0 online, video1 not a capture node and video2
        // offline give online [0] and offline [1].
        ++index;
    }
    return state;
}
