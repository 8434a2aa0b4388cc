#include "platform/stopsignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Constant-initialised and lock-free: the handler reads and writes them.
std::atomic<int> g_first{0};
std::atomic<int> g_count{0};
std::atomic<int> g_readFd{-1};
std::atomic<int> g_writeFd{-1};
std::atomic<StopSignals::Hook> g_hook{nullptr};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<StopSignals::Hook>::is_always_lock_free,
              "the signal handler needs lock-free atomics");

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void onSignal(int signalNumber)
{
    const int savedErrno = errno;
    int expected = 0;
    g_first.compare_exchange_strong(expected, signalNumber);
    const int count = g_count.fetch_add(1) + 1;
    if (const StopSignals::Hook hook = g_hook.load())
        hook(signalNumber, count);
    const int fd = g_writeFd.load();
    if (fd >= 0) {
        // A full pipe drops the byte: the main thread has enough to wake on already.
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

bool StopSignals::install(Hook hook)
{
    if (g_readFd.load() < 0) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
        g_readFd = fds[0];
        g_writeFd = fds[1];
    }
    g_hook = hook;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : EndingSignals)
        sigaddset(&action.sa_mask, signalNumber); // one handler at a time
    // Interrupted system calls of other threads carry on.
    action.sa_flags = SA_RESTART;
    bool ok = true;
    for (int signalNumber : EndingSignals)
        ok = ::sigaction(signalNumber, &action, nullptr) == 0 && ok;
    return ok;
}

int StopSignals::readFd()
{
    return g_readFd.load();
}

int StopSignals::takeSignal()
{
    const int fd = g_readFd.load();
    unsigned char byte = 0;
    if (fd < 0 || ::read(fd, &byte, 1) != 1)
        return 0;
    return byte;
}

int StopSignals::firstSignal()
{
    return g_first.load();
}

const char *StopSignals::name(int signalNumber)
{
    switch (signalNumber) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal";
    }
}

void StopSignals::writeError(const char *text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        left -= std::size_t(written);
    }
}

void StopSignals::exitNow(int signalNumber)
{
    ::_exit(exitStatus(signalNumber));
}
