#pragma once
// The few system calls the host probes make on devices and file systems, in one table so
// that tests can stand recorded answers in for a real capture card or disk. The real
// table calls the kernel. Any thread; the table itself holds no state.
#include <functional>

struct statvfs;

struct SystemCalls
{
    // open(2), ioctl(2) (retried on EINTR by the callers) and close(2).
    std::function<int(const char *path, int flags)> open;
    std::function<int(int fd, unsigned long request, void *argument)> ioctl;
    std::function<int(int fd)> close;
    // statvfs(3).
    std::function<int(const char *path, struct statvfs *out)> statvfs;

    static const SystemCalls &real();
};
