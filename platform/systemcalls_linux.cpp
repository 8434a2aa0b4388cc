#include "platform/systemcalls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <unistd.h>

const SystemCalls &SystemCalls::real()
{
    static const SystemCalls calls{
        [](const char *path, int flags) { return ::open(path, flags); },
        [](int fd, unsigned long request, void *argument) { return ::ioctl(fd, request, argument); },
        [](int fd) { return ::close(fd); },
        [](const char *path, struct statvfs *out) { return ::statvfs(path, out); },
    };
    return calls;
}
