// Linux backend of the crash handler: POSIX signal handlers for the fatal signals,
// running on an alternate stack so that a stack overflow is caught too. That stack
// belongs to the installing thread (the GUI thread); a stack overflow on any other
// thread still ends the process, only without a dump.
//
// Everything the handler needs (paths, names, the start time, the UTC offset) is
// prepared at install time; inside the handler only async-signal-safe calls are made
// (ioctl, open, write, read, close, time, sigaction, alarm, _Fork, execv, waitpid, raise), with
// no allocation and no locks, until the crash callback, which is not bound by that rule
// and is therefore run under a time limit.

#include "platform/kvexceptionhandler.h"

#include "platform/serialline.h"

#include <boost/stacktrace/safe_dump_to.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kFatalSignalCount = static_cast<int>(sizeof(kFatalSignals) / sizeof(kFatalSignals[0]));
// Room for the dump writer and for the crash callback, which logs through spdlog.
constexpr size_t kAltStackSize = 256 * 1024;
constexpr unsigned kCallbackTimeLimitSeconds = 5;
constexpr size_t kMaxFrames = 128;
constexpr unsigned kMaxIdAttempts = 100;
constexpr size_t kPathCapacity = 4096 + 128;

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    }
    return "?";
}

// Text built on the stack: no allocation, and an overflow is remembered rather than
// written past the end.
template <size_t N> class FixedText
{
public:
    FixedText &add(const char *text, size_t length)
    {
        if (length > N - 1 - m_size) {
            m_overflow = true;
            length = N - 1 - m_size;
        }
        std::memcpy(m_data + m_size, text, length);
        m_size += length;
        m_data[m_size] = '\0';
        return *this;
    }
    FixedText &add(const char *text) { return add(text, std::strlen(text)); }
    FixedText &add(const std::string &text) { return add(text.data(), text.size()); }
    FixedText &addDecimal(uint64_t value, int minDigits = 1)
    {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while ((value != 0 || count < minDigits) && count < 20);
        char text[24];
        for (int i = 0; i < count; ++i)
            text[i] = digits[count - 1 - i];
        return add(text, static_cast<size_t>(count));
    }
    FixedText &addSigned(int64_t value)
    {
        if (value < 0) {
            add("-", 1);
            return addDecimal(0 - static_cast<uint64_t>(value));
        }
        return addDecimal(static_cast<uint64_t>(value));
    }
    FixedText &addHex(uint64_t value)
    {
        static const char kHex[] = "0123456789abcdef";
        char text[18] = {'0', 'x'};
        for (int i = 0; i < 16; ++i)
            text[2 + i] = kHex[(value >> (60 - 4 * i)) & 0xF];
        return add(text, sizeof(text));
    }
    void clear()
    {
        m_size = 0;
        m_data[0] = '\0';
        m_overflow = false;
    }
    const char *cStr() const { return m_data; }
    size_t size() const { return m_size; }
    bool overflowed() const { return m_overflow; }

private:
    char m_data[N] = {};
    size_t m_size = 0;
    bool m_overflow = false;
};

struct LocalTime
{
    int64_t year;
    unsigned month, day, hour, minute, second;
};

// Calendar fields of a count of seconds since 1970-01-01 (proleptic Gregorian), done
// here because localtime_r takes a lock and may read files.
LocalTime localTimeAt(int64_t seconds)
{
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    LocalTime t;
    t.day = static_cast<unsigned>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    t.month = static_cast<unsigned>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    t.year = yearOfEra + era * 400 + (t.month <= 2 ? 1 : 0);
    t.hour = static_cast<unsigned>(rest / 3600);
    t.minute = static_cast<unsigned>(rest % 3600 / 60);
    t.second = static_cast<unsigned>(rest % 60);
    return t;
}

// "yyyy-MM-dd HH:mm:ss"
template <size_t N> void addReadableTime(FixedText<N> &text, const LocalTime &t)
{
    text.addSigned(t.year).add("-").addDecimal(t.month, 2).add("-").addDecimal(t.day, 2);
    text.add(" ").addDecimal(t.hour, 2).add(":").addDecimal(t.minute, 2).add(":").addDecimal(t.second, 2);
}

// "yyyyMMdd-HHmmss", for file names.
template <size_t N> void addCompactTime(FixedText<N> &text, const LocalTime &t)
{
    text.addSigned(t.year).addDecimal(t.month, 2).addDecimal(t.day, 2);
    text.add("-").addDecimal(t.hour, 2).addDecimal(t.minute, 2).addDecimal(t.second, 2);
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

template <size_t N> bool writeText(int fd, const FixedText<N> &text)
{
    return writeAll(fd, text.cStr(), text.size());
}

bool writeLine(int fd, const std::string &line)
{
    return writeAll(fd, line.data(), line.size()) && writeAll(fd, "\n", 1);
}

pid_t currentThreadId()
{
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// Ends the process with the signal it crashed with, as if no handler had been there.
[[noreturn]] void dieWith(int sig)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

// Everything the signal handler reads, fixed at install time.
struct CrashState
{
    std::string dumpFolder; // local 8-bit encoding
    std::string organisation;
    std::string application;
    std::string version;
    std::string programPath;
    std::string startTimeLine; // "StartTime:yyyy-MM-dd HH:mm:ss"
    std::string reporterPath;
    int reporterFlag = 0;
    KVExceptionHandler::CrashCallback callback;
    // The local zone's offset at install time: the handler cannot ask the C library (it
    // locks), so a daylight-saving change after install shifts the crash time by an hour.
    int64_t utcOffsetSeconds = 0;

    struct sigaction previousActions[kFatalSignalCount];
    stack_t previousAltStack;
    void *altStackMapping = nullptr;
    size_t altStackMappingSize = 0;
    pid_t installThread = 0;

    void handleCrash(int sig, const siginfo_t *info) const;
    int createDumpFile(const LocalTime &now, FixedText<kPathCapacity> &dumpPath,
                       FixedText<kPathCapacity> &textPath) const;
    void writeDump(int fd, int sig, const siginfo_t *info, const LocalTime &now) const;
    void writeCrashText(const FixedText<kPathCapacity> &textPath, const FixedText<kPathCapacity> &dumpPath,
                        const FixedText<64> &currentTimeLine) const;
    void runCallback() const;
    void runReporter(const FixedText<kPathCapacity> &dumpPath, const FixedText<64> &currentTimeLine) const;
};

std::atomic<CrashState *> g_installed{nullptr};
// The thread that is handling a crash; others that crash meanwhile wait for it.
std::atomic<pid_t> g_handlingThread{0};
volatile sig_atomic_t g_crashSignal = 0;

void onCallbackTimeout(int)
{
    dieWith(g_crashSignal);
}

void onFatalSignal(int sig, siginfo_t *info, void *)
{
    const pid_t self = currentThreadId();
    pid_t handling = 0;
    if (!g_handlingThread.compare_exchange_strong(handling, self)) {
        // Crashed again while handling the first crash: give up, reporting the first.
        if (handling == self)
            dieWith(g_crashSignal != 0 ? g_crashSignal : sig);
        // Another thread is writing its dump and will end the process.
        for (;;)
            ::pause();
    }
    g_crashSignal = sig;
    if (const CrashState *state = g_installed.load())
        state->handleCrash(sig, info);
    dieWith(sig);
}

void CrashState::handleCrash(int sig, const siginfo_t *info) const
{
    // First the serial ports: a terminal left in exclusive mode refuses the next program.
    SerialLine::releaseAllExclusive();
    const LocalTime now = localTimeAt(static_cast<int64_t>(::time(nullptr)) + utcOffsetSeconds);
    FixedText<kPathCapacity> dumpPath;
    FixedText<kPathCapacity> textPath;
    const int fd = createDumpFile(now, dumpPath, textPath);
    if (fd < 0)
        return; // without a dump there is nothing to describe or report
    writeDump(fd, sig, info, now);
    ::close(fd);

    FixedText<64> currentTimeLine;
    currentTimeLine.add("CurrentTime:");
    addReadableTime(currentTimeLine, now);
    writeCrashText(textPath, dumpPath, currentTimeLine);
    runCallback();
    runReporter(dumpPath, currentTimeLine);
}

// The id is the local time, the process id and a counter that only moves on when a
// file of that name already exists.
int CrashState::createDumpFile(const LocalTime &now, FixedText<kPathCapacity> &dumpPath,
                               FixedText<kPathCapacity> &textPath) const
{
    for (unsigned counter = 0; counter < kMaxIdAttempts; ++counter) {
        FixedText<kPathCapacity> base;
        base.add(dumpFolder).add("/");
        addCompactTime(base, now);
        base.add("-").addDecimal(static_cast<uint64_t>(::getpid())).add("-").addDecimal(counter);
        dumpPath.clear();
        dumpPath.add(base.cStr(), base.size()).add(".dmp");
        textPath.clear();
        textPath.add(base.cStr(), base.size()).add(".txt");
        if (dumpPath.overflowed() || textPath.overflowed())
            return -1;
        const int fd = ::open(dumpPath.cStr(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST && errno != EINTR)
            return -1;
    }
    return -1;
}

void CrashState::writeDump(int fd, int sig, const siginfo_t *info, const LocalTime &now) const
{
    FixedText<512> head;
    head.add("Kestrel crash dump, format 1\n");
    head.add("signal: ").addDecimal(static_cast<uint64_t>(sig)).add(" ").add(signalName(sig)).add("\n");
    head.add("code: ").addSigned(info ? info->si_code : 0).add("\n");
    head.add("address: ").addHex(info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0).add("\n");
    head.add("pid: ").addDecimal(static_cast<uint64_t>(::getpid())).add("\n");
    head.add("thread: ").addDecimal(static_cast<uint64_t>(currentThreadId())).add("\n");
    head.add("time: ");
    addReadableTime(head, now);
    head.add("\n");
    writeText(fd, head);
    writeAll(fd, "application: ", 13);
    writeLine(fd, application);
    writeAll(fd, "version: ", 9);
    writeLine(fd, version);

    // Raw return addresses; with the module map below they resolve offline (addr2line).
    const void *frames[kMaxFrames + 1];
    const size_t stored = boost::stacktrace::safe_dump_to(0, frames, sizeof(frames));
    const size_t frameCount = stored > 0 ? stored - 1 : 0;
    FixedText<64> line;
    line.add("frames: ").addDecimal(frameCount).add("\n");
    writeText(fd, line);
    for (size_t i = 0; i < frameCount; ++i) {
        line.clear();
        line.addHex(reinterpret_cast<uintptr_t>(frames[i])).add("\n");
        writeText(fd, line);
    }

    writeAll(fd, "maps:\n", 6);
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps >= 0) {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(maps, buffer, sizeof(buffer));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0 || !writeAll(fd, buffer, static_cast<size_t>(got)))
                break;
        }
        ::close(maps);
    }
}

void CrashState::writeCrashText(const FixedText<kPathCapacity> &textPath,
                                const FixedText<kPathCapacity> &dumpPath,
                                const FixedText<64> &currentTimeLine) const
{
    const int fd = ::open(textPath.cStr(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    writeText(fd, dumpPath);
    writeAll(fd, "\n", 1);
    writeLine(fd, organisation);
    writeLine(fd, application);
    writeLine(fd, version);
    writeLine(fd, programPath);
    writeLine(fd, startTimeLine);
    writeText(fd, currentTimeLine);
    writeAll(fd, "\n", 1);
    ::close(fd);
}

// The callback logs through ordinary code that may take locks the crashed thread holds;
// an alarm ends the process with the original signal if it does not come back in time.
void CrashState::runCallback() const
{
    if (!callback)
        return;
    struct sigaction timeout;
    std::memset(&timeout, 0, sizeof(timeout));
    timeout.sa_handler = onCallbackTimeout;
    timeout.sa_flags = SA_ONSTACK;
    sigemptyset(&timeout.sa_mask);
    ::sigaction(SIGALRM, &timeout, nullptr);
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    ::pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    ::alarm(kCallbackTimeLimitSeconds);
    try {
        callback();
    } catch (...) {
    }
    ::alarm(0);
}

void CrashState::runReporter(const FixedText<kPathCapacity> &dumpPath,
                             const FixedText<64> &currentTimeLine) const
{
    if (reporterFlag == 0 || reporterPath.empty())
        return;
    const char *const argv[] = {reporterPath.c_str(),  dumpPath.cStr(),        organisation.c_str(),
                                application.c_str(),   version.c_str(),        programPath.c_str(),
                                startTimeLine.c_str(), currentTimeLine.cStr(), nullptr};
    const pid_t child = ::_Fork();
    if (child == 0) {
        // The reporter must not start with the crash signal blocked.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(argv[0], const_cast<char *const *>(argv));
        ::_exit(127);
    }
    if (child < 0)
        return;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

std::string local8Bit(const QString &text)
{
    return text.toLocal8Bit().toStdString();
}

std::string programFilePath()
{
    char path[kPathCapacity];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

void warmUpUnwinder()
{
    // The first unwind resolves symbols and sets up the unwinder's tables; do that now
    // rather than inside the handler.
    const void *frames[kMaxFrames + 1];
    boost::stacktrace::safe_dump_to(0, frames, sizeof(frames));
}

bool installAltStack(CrashState &state)
{
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t size = kAltStackSize + page;
    void *mapping =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED)
        return false;
    // Guard page below the stack: overflowing it faults instead of overwriting memory.
    ::mprotect(mapping, page, PROT_NONE);
    stack_t stack;
    std::memset(&stack, 0, sizeof(stack));
    stack.ss_sp = static_cast<char *>(mapping) + page;
    stack.ss_size = kAltStackSize;
    if (::sigaltstack(&stack, &state.previousAltStack) != 0) {
        ::munmap(mapping, size);
        return false;
    }
    state.altStackMapping = mapping;
    state.altStackMappingSize = size;
    return true;
}

void removeAltStack(CrashState &state)
{
    if (!state.altStackMapping)
        return;
    // The alternate stack belongs to the installing thread; from any other thread it
    // cannot be taken back, so the memory stays.
    if (currentThreadId() != state.installThread)
        return;
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    stack_t current;
    if (::sigaltstack(nullptr, &current) == 0 &&
        current.ss_sp == static_cast<char *>(state.altStackMapping) + page) {
        stack_t previous = state.previousAltStack;
        previous.ss_flags &= SS_DISABLE;
        ::sigaltstack(&previous, nullptr);
    }
    ::munmap(state.altStackMapping, state.altStackMappingSize);
    state.altStackMapping = nullptr;
}

} // namespace

struct KVExceptionHandler::Private : CrashState
{
};

std::unique_ptr<KVExceptionHandler> KVExceptionHandler::install(const QString &dumpFolder,
                                                                const QString &productVersion,
                                                                const QString &reporterPath, int reporterFlag,
                                                                const QString &organisationName,
                                                                CrashCallback crashCallback)
{
    const time_t startTime = ::time(nullptr);
    const auto failed = [] {
        qDebug("KVExceptionHandler initialization failed!");
        return std::unique_ptr<KVExceptionHandler>();
    };
    if (dumpFolder.isEmpty() || !QDir().mkpath(dumpFolder) || !QFileInfo(dumpFolder).isDir())
        return failed();

    auto d = std::make_unique<Private>();
    struct tm local;
    if (::localtime_r(&startTime, &local))
        d->utcOffsetSeconds = local.tm_gmtoff;
    FixedText<64> startLine;
    startLine.add("StartTime:");
    addReadableTime(startLine, localTimeAt(static_cast<int64_t>(startTime) + d->utcOffsetSeconds));

    // An absolute path, so the crash text names the dump wherever the process runs from.
    d->dumpFolder = local8Bit(QDir::cleanPath(QFileInfo(dumpFolder).absoluteFilePath()));
    d->organisation = local8Bit(organisationName);
    d->version = local8Bit(productVersion);
    d->programPath = programFilePath();
    QString application = QCoreApplication::applicationName();
    if (application.isEmpty())
        application = QFileInfo(QString::fromLocal8Bit(d->programPath.c_str())).fileName();
    d->application = local8Bit(application);
    d->startTimeLine = startLine.cStr();
    d->reporterPath = local8Bit(reporterPath);
    d->reporterFlag = reporterFlag;
    d->callback = std::move(crashCallback);
    d->installThread = currentThreadId();

    CrashState *none = nullptr;
    if (!g_installed.compare_exchange_strong(none, d.get()))
        return failed();

    warmUpUnwinder();
    installAltStack(*d); // without it everything but a stack overflow is still caught

    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kFatalSignalCount; ++i)
        ::sigaction(kFatalSignals[i], &action, &d->previousActions[i]);

    return std::unique_ptr<KVExceptionHandler>(new KVExceptionHandler(std::move(d)));
}

KVExceptionHandler::KVExceptionHandler(std::unique_ptr<Private> d) : m_d(std::move(d)) {}

KVExceptionHandler::~KVExceptionHandler()
{
    for (int i = 0; i < kFatalSignalCount; ++i)
        ::sigaction(kFatalSignals[i], &m_d->previousActions[i], nullptr);
    removeAltStack(*m_d);
    g_installed.store(nullptr);
}
