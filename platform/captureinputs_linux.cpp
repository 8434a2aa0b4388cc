#include "platform/captureinputs.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

int xioctl(int fd, unsigned long request, void *argument)
{
    int result;
    do {
        result = ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

enum class Probe
{
    NotAnInput,
    Online,
    Offline
};

Probe probe(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Probe::NotAnInput;
    Probe result = Probe::NotAnInput;
    v4l2_capability caps = {};
    if (xioctl(fd, VIDIOC_QUERYCAP, &caps) == 0) {
        const quint32 device =
            (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
        if (device & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) {
            // The input the device captures from now; asking for its status cannot fail
            // more than "offline".
            int index = 0;
            v4l2_input input = {};
            result = Probe::Offline;
            if (xioctl(fd, VIDIOC_G_INPUT, &index) == 0) {
                input.index = quint32(index);
                if (xioctl(fd, VIDIOC_ENUMINPUT, &input) == 0 && CaptureInputs::locked(input.status))
                    result = Probe::Online;
            }
        }
    }
    ::close(fd);
    return result;
}

} // namespace

bool CaptureInputs::locked(quint32 status)
{
    return (status & (V4L2_IN_ST_NO_SIGNAL | V4L2_IN_ST_NO_SYNC)) == 0;
}

CaptureInputs::State CaptureInputs::scan(const QString &devDir)
{
    QList<QPair<int, QString>> nodes;
    const QDir dir(devDir);
    for (const QString &name : dir.entryList({QStringLiteral("video*")}, QDir::System | QDir::Files)) {
        bool ok = false;
        const int number = name.mid(5).toInt(&ok);
        if (ok)
            nodes.append({number, dir.filePath(name)});
    }
    std::sort(nodes.begin(), nodes.end());

    State state;
    int index = 0;
    for (const auto &node : nodes) {
        const Probe p = probe(node.second);
        if (p == Probe::NotAnInput)
            continue;
        (p == Probe::Online ? state.online : state.offline).append(index);
        ++index;
    }
    return state;
}
