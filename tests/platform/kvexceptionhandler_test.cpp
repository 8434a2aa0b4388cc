// The crash handler is proved on real crashes: each case forks a child that installs
// the handler and crashes on purpose; the parent checks how the child died and what it
// left in the dump folder. A forked child shares the parent's address layout, so the
// parent can tell which function a dumped frame belongs to.

#include "platform/kvexceptionhandler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Exit status of a child whose install returned no handler; expectKilledBy fails on any normal
// exit and prints the status, so this value marks a failed install.
constexpr int kInstallFailedExit = 90;
// Exit status of a child whose crash function returned, which means the handler let the process go
// on instead of ending it.
constexpr int kSurvivedExit = 91;
// Address that writeToBadAddress writes through; cases with checkAddress expect it in the dump as
// 0x0000000000000010, padded to sixteen hex digits.
constexpr uintptr_t kBadAddress = 0x10;
// Generous: only guards the test run against a child that never ends.
constexpr int kChildTimeLimitSeconds = 60;
// A fixed zone east of UTC without tzdata, so the crash time's offset handling shows.
const char *const kChildZone = "KST-9";
// Nine hours in seconds, the offset of kChildZone; checkCrashFiles adds it to UTC now to get the
// child's wall clock, so 03:00 UTC becomes 12:00.
constexpr int kChildZoneOffsetSeconds = 9 * 3600;

// Stores into this after the crash point keep the crash from being the function's last action, so
// the call cannot become a tail call and the function stays on the stack.
volatile int g_sink = 0;
// depth starts at 0 and only grows, so it never equals -1 before the stack runs out; being
// volatile, the compiler cannot drop the test or the recursion.
volatile int g_neverReached = -1;
// Read at run time, so the compiler sees no constant bad pointer.
volatile uintptr_t g_badAddress = kBadAddress;

// Each crash function is noinline so its code has its own address range, which the signal test
// compares with the dumped frames.
__attribute__((noinline)) void writeToBadAddress()
{
    *reinterpret_cast<volatile int *>(g_badAddress) = 1;
    g_sink = 1;
}

// abort does not return, so no store follows it.
__attribute__((noinline)) void callAbort()
{
    std::abort();
}

// The handler runs for the raised signal before raise would return, so the store after it never
// runs.
__attribute__((noinline)) void raiseFpe()
{
    std::raise(SIGFPE);
    g_sink = 1;
}

__attribute__((noinline)) void raiseIll()
{
    std::raise(SIGILL);
    g_sink = 1;
}

// SIGBUS is raised directly rather than produced by a real bus fault.
__attribute__((noinline)) void raiseBus()
{
    std::raise(SIGBUS);
    g_sink = 1;
}

// Each level holds a 512-byte array, so a finite stack runs out; with a stack of 8 MiB that is
// fewer than 16384 levels.
__attribute__((noinline)) int recurse(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == g_neverReached)
        return frame[0];
    // Adding frame[0] after the call keeps each level's frame alive, so the stack must overflow,
    // and the handler has to run on its alternate stack.
    return recurse(depth + 1) + frame[0];
}

__attribute__((noinline)) void overflowStack()
{
    // Storing the result keeps the recursion from being dropped as unused.
    g_sink = recurse(0);
}

// The fault happens on a second thread, yet writeToBadAddress must still show in the dump, so the
// crashing thread's stack is what gets recorded.
__attribute__((noinline)) void crashOnOtherThread()
{
    // join never returns: the fault ends the whole process.
    std::thread(writeToBadAddress).join();
}

struct CrashCase
{
    const char *name;
    void (*crash)();
    // Signal that must end the child and appear in the dump's "signal:" line.
    int signal;
    // The function whose code must show up among the dumped frames.
    void (*crashSite)();
    // Set only for the two cases that write through g_badAddress, the ones with a known fault
    // address.
    bool checkAddress;
};

// Lets gtest print a case by its name in failure messages.
std::ostream &operator<<(std::ostream &out, const CrashCase &c)
{
    return out << c.name;
}

// StackOverflow's site is recurse cast to the field's pointer type; only its address is compared,
// it is never called through that type.
const CrashCase kCrashCases[] = {
    {"BadWrite", writeToBadAddress, SIGSEGV, writeToBadAddress, true},
    {"Abort", callAbort, SIGABRT, callAbort, false},
    {"Fpe", raiseFpe, SIGFPE, raiseFpe, false},
    {"Ill", raiseIll, SIGILL, raiseIll, false},
    {"Bus", raiseBus, SIGBUS, raiseBus, false},
    {"StackOverflow", overflowStack, SIGSEGV, reinterpret_cast<void (*)()>(recurse), false},
    {"OtherThread", crashOnOtherThread, SIGSEGV, writeToBadAddress, true},
};

// An unreadable file gives an empty list, and a final newline adds no empty line, so "a\nb\n"
// gives two lines.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Counts names not starting with a dot, so "." and ".." are skipped; -1 when the folder cannot be
// opened. It runs inside the crash callback, using only opendir and readdir.
int countEntries(const char *folder)
{
    DIR *dir = ::opendir(folder);
    if (!dir)
        return -1;
    int count = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(dir);
    return count;
}

// Filled in by the parent before fork; the child works on its copy.
struct ChildSetup
{
    QString dumpFolder;
    QString marker;
    // Reporter program and flag passed to install; only the reporter test sets them.
    QString reporterPath;
    int reporterFlag = 0;
    // Makes the callback block forever after writing its marker; the child must still die by the
    // signal.
    bool hangInCallback = false;
    // Replaces the dump folder by a file after installing, so no dump can be written.
    bool breakDumpFolder = false;
};

// Runs in the forked child and never returns to the test framework.
[[noreturn]] void runChild(const ChildSetup &setup, void (*crash)())
{
    // A zero core limit keeps the crashing child from writing a core file.
    const rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::setenv("TZ", kChildZone, 1);
    ::tzset();

    // Paths are turned into std::string before install, so the callback uses no Qt calls when it
    // runs.
    const std::string marker = QFile::encodeName(setup.marker).toStdString();
    const std::string folder = QFile::encodeName(setup.dumpFolder).toStdString();
    const bool hang = setup.hangInCallback;
    // Records how many files the dump folder held when the callback ran.
    auto callback = [marker, folder, hang] {
        // O_TRUNC leaves only the count in the marker, e.g. "2" for one .dmp and one .txt.
        const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            const std::string text = std::to_string(countEntries(folder.c_str()));
            // The empty body only discards write's result.
            if (::write(fd, text.data(), text.size()) < 0) {
            }
            ::close(fd);
        }
        // Skipped unless hang is set; then pause blocks until a signal arrives.
        while (hang)
            ::pause();
    };
    // Installed in the child after fork, so the parent's signal actions stay as they were.
    auto handler = KVExceptionHandler::install(setup.dumpFolder, QStringLiteral("1.0.0"), setup.reporterPath,
                                               setup.reporterFlag, QStringLiteral("Kelvanto"), callback);
    if (!handler)
        ::_exit(kInstallFailedExit);
    // Runs after install has made the folder: the folder is removed and an empty file of the same
    // name takes its place.
    if (setup.breakDumpFolder) {
        QDir(setup.dumpFolder).removeRecursively();
        QFile blocker(setup.dumpFolder);
        blocker.open(QIODevice::WriteOnly);
    }
    // If this returns, the child exits with kSurvivedExit.
    crash();
    ::_exit(kSurvivedExit);
}

class KVExceptionHandlerCrashTest : public ::testing::Test
{
protected:
    // The dump folder "data/dump" does not exist yet, so install must create both levels.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_setup.dumpFolder = m_dir.filePath(QStringLiteral("data/dump"));
        m_setup.marker = m_dir.filePath(QStringLiteral("callback-ran"));
    }

    // Forks, runs the crash in the child and returns its wait status (-1 when it had to
    // be killed).
    int crashChild(void (*crash)())
    {
        ::fflush(nullptr);
        const pid_t pid = ::fork();
        // runChild never returns, so the child never reaches test framework code.
        if (pid == 0)
            runChild(m_setup, crash);
        // Stored for checkCrashFiles, which expects this pid in the dump id.
        m_childPid = pid;
        if (pid < 0)
            return -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kChildTimeLimitSeconds);
        int status = 0;
        // Polls every 20 ms; past the 60-second deadline the child is killed and reaped and -1 is
        // returned.
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return status;
    }

    // A failed ASSERT leaves only this helper, not the test; the signal numbers are then compared.
    void expectKilledBy(int status, int signal)
    {
        ASSERT_NE(status, -1) << "child did not end";
        ASSERT_FALSE(WIFEXITED(status)) << "child exited with " << WEXITSTATUS(status);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
    }

    // The one dump of the run, its crash text checked line by line; returns the lines.
    QStringList checkCrashFiles()
    {
        const QDir folder(m_setup.dumpFolder);
        // Exactly one dump and one crash text must exist; otherwise nothing more is checked.
        const QStringList dumps = folder.entryList({QStringLiteral("*.dmp")}, QDir::Files);
        const QStringList texts = folder.entryList({QStringLiteral("*.txt")}, QDir::Files);
        EXPECT_EQ(dumps.size(), 1) << dumps.join(' ').toStdString();
        EXPECT_EQ(texts.size(), 1) << texts.join(' ').toStdString();
        if (dumps.size() != 1 || texts.size() != 1)
            return {};
        // completeBaseName drops the extension, so both files must share this id.
        const QString id = QFileInfo(dumps.first()).completeBaseName();
        EXPECT_EQ(QFileInfo(texts.first()).completeBaseName(), id);
        // Id shape: eight digits, dash, six digits, dash, the child's pid, dash, one or more
        // digits.
        const QRegularExpression idFormat(QStringLiteral("^\\d{8}-\\d{6}-%1-\\d+$").arg(m_childPid));
        EXPECT_TRUE(idFormat.match(id).hasMatch()) << id.toStdString();
        m_dumpPath = folder.absoluteFilePath(dumps.first());

        // The seven lines in order: dump path, the name string passed to install, application
        // name, version, executable path, start time, crash time.
        const QStringList lines = readLines(folder.absoluteFilePath(texts.first()));
        EXPECT_EQ(lines.size(), 7) << lines.join('|').toStdString();
        if (lines.size() != 7)
            return lines;
        EXPECT_EQ(lines[0], m_dumpPath);
        EXPECT_EQ(lines[1], QStringLiteral("Kelvanto"));
        EXPECT_EQ(lines[2], QCoreApplication::applicationName());
        EXPECT_EQ(lines[3], QStringLiteral("1.0.0"));
        // Canonical paths make a symlinked or relative executable path compare equal.
        EXPECT_EQ(QFileInfo(lines[4]).canonicalFilePath(),
                  QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());

        const QRegularExpression start(
            QStringLiteral("^StartTime:(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)$"));
        const QRegularExpression current(
            QStringLiteral("^CurrentTime:(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)$"));
        const auto startMatch = start.match(lines[5]);
        const auto currentMatch = current.match(lines[6]);
        EXPECT_TRUE(startMatch.hasMatch()) << lines[5].toStdString();
        EXPECT_TRUE(currentMatch.hasMatch()) << lines[6].toStdString();
        const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        const QDateTime startTime = QDateTime::fromString(startMatch.captured(1), format);
        const QDateTime crashTime = QDateTime::fromString(currentMatch.captured(1), format);
        // Both are wall-clock times of the child's zone, taken moments apart.
        const QDateTime childNow = QDateTime::fromString(
            QDateTime::currentDateTimeUtc().addSecs(kChildZoneOffsetSeconds).toString(format), format);
        // The crash time must come 0 to 10 seconds after the start time.
        EXPECT_LE(startTime.secsTo(crashTime), 10);
        EXPECT_GE(startTime.secsTo(crashTime), 0);
        // childNow is formatted and reparsed so it carries no zone, like the parsed times; times
        // written in UTC would be nine hours off and fail here.
        EXPECT_LE(std::abs(crashTime.secsTo(childNow)), 60);
        return lines;
    }

    QString readDump() const
    {
        QFile file(m_dumpPath);
        // Latin-1 maps each byte to one character, so any dump bytes read without loss.
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }

    QString callbackMarker() const
    {
        QFile file(m_setup.marker);
        // "(not run)" cannot be mistaken for any count the callback writes.
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll())
                                              : QStringLiteral("(not run)");
    }

    QTemporaryDir m_dir;
    ChildSetup m_setup;
    // Pid of the last fork, used in the dump id check.
    pid_t m_childPid = 0;
    QString m_dumpPath;
};

// One instance per CrashCase, each with its own fixture.
class KVExceptionHandlerSignalTest : public KVExceptionHandlerCrashTest,
                                     public ::testing::WithParamInterface<CrashCase>
{
};

TEST_P(KVExceptionHandlerSignalTest, WritesDumpAndCrashTextRunsCallbackAndDiesBySignal)
{
    const CrashCase &c = GetParam();
    expectKilledBy(crashChild(c.crash), c.signal);
    checkCrashFiles();
    // Both files were there when the callback ran.
    EXPECT_EQ(callbackMarker(), QStringLiteral("2"));

    const QString dump = readDump();
    // The signal line ends in a space, so "signal: 1" cannot match "signal: 11".
    EXPECT_TRUE(dump.contains(QStringLiteral("\nsignal: %1 ").arg(c.signal))) << dump.left(400).toStdString();
    if (c.checkAddress) {
        EXPECT_TRUE(dump.contains(QStringLiteral("\naddress: 0x0000000000000010\n")));
    }
    EXPECT_TRUE(dump.contains(QStringLiteral("\nmaps:\n")));

    const QRegularExpression frameCount(QStringLiteral("\nframes: (\\d+)\n"));
    const auto count = frameCount.match(dump);
    ASSERT_TRUE(count.hasMatch());
    // The crash site itself must be among the frames, not only the handler's own.
    const uintptr_t site = reinterpret_cast<uintptr_t>(c.crashSite);
    bool siteFound = false;
    // Each frame is a line of exactly 0x and sixteen lowercase hex digits.
    QRegularExpressionMatchIterator frames =
        QRegularExpression(QStringLiteral("^0x([0-9a-f]{16})$"), QRegularExpression::MultilineOption)
            .globalMatch(dump);
    int listed = 0;
    while (frames.hasNext()) {
        const uintptr_t address = frames.next().captured(1).toULongLong(nullptr, 16);
        // A frame counts when it lies within 1024 bytes after the function's entry: site 0x1000
        // matches a frame at 0x1037 but not one at 0x1400.
        siteFound = siteFound || (address >= site && address < site + 1024);
        ++listed;
    }
    // The frames listed must equal the count the dump states.
    EXPECT_EQ(listed, count.captured(1).toInt());
    EXPECT_TRUE(siteFound) << dump.left(2000).toStdString();
}

// The lambda names each instance after its case, e.g. .../BadWrite.
INSTANTIATE_TEST_SUITE_P(FatalSignals, KVExceptionHandlerSignalTest, ::testing::ValuesIn(kCrashCases),
                         [](const ::testing::TestParamInfo<CrashCase> &info) { return info.param.name; });

TEST_F(KVExceptionHandlerCrashTest, HangingCallbackStillEndsWithTheCrashSignal)
{
    // The child must still die by SIGSEGV within the time limit, with both files written before
    // the callback blocked.
    m_setup.hangInCallback = true;
    expectKilledBy(crashChild(writeToBadAddress), SIGSEGV);
    checkCrashFiles();
    EXPECT_EQ(callbackMarker(), QStringLiteral("2"));
}

TEST_F(KVExceptionHandlerCrashTest, ReporterGetsTheSevenCrashTextLines)
{
    const QString reporter = m_dir.filePath(QStringLiteral("reporter.sh"));
    const QString reported = m_dir.filePath(QStringLiteral("reported.txt"));
    {
        QFile script(reporter);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script writes each argument on its own line into reported.txt, so the file shows
        // exactly what the reporter was given.
        QTextStream(&script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << reported
                             << "'\n";
    }
    // Owner execute permission lets the script be started as a program.
    QFile::setPermissions(reporter, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_setup.reporterPath = reporter;
    m_setup.reporterFlag = 1;
    expectKilledBy(crashChild(callAbort), SIGABRT);
    const QStringList lines = checkCrashFiles();
    // The reporter's arguments must equal the seven crash text lines.
    EXPECT_EQ(readLines(reported), lines);
}

TEST_F(KVExceptionHandlerCrashTest, WithoutADumpNothingElseRunsButTheProcessStillDies)
{
    m_setup.breakDumpFolder = true;
    expectKilledBy(crashChild(writeToBadAddress), SIGSEGV);
    // The blocking file is still there, so no folder was made again; no marker means the callback
    // was skipped.
    EXPECT_TRUE(QFileInfo(m_setup.dumpFolder).isFile());
    EXPECT_EQ(callbackMarker(), QStringLiteral("(not run)"));
}

// In-process cases: installation rules and uninstalling.
class KVExceptionHandlerInstallTest : public ::testing::Test
{
protected:
    // Static because Qt takes a plain function pointer; messages go to the static list.
    static void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        s_messages << message;
    }
    void SetUp() override
    {
        s_messages.clear();
        // The previous handler is kept so TearDown can restore it.
        m_previousHandler = qInstallMessageHandler(captureMessage);
    }
    void TearDown() override { qInstallMessageHandler(m_previousHandler); }

    std::unique_ptr<KVExceptionHandler> install(const QString &folder)
    {
        // No reporter, flag 0 and a callback that does nothing.
        return KVExceptionHandler::install(folder, QStringLiteral("1.0.0"), QString(), 0,
                                           QStringLiteral("Kelvanto"), [] {});
    }

    static QStringList s_messages;
    QtMessageHandler m_previousHandler = nullptr;
    QTemporaryDir m_dir;
};

QStringList KVExceptionHandlerInstallTest::s_messages;

// Each failed install must log exactly this one message.
const QString kFailedMessage = QStringLiteral("KVExceptionHandler initialization failed!");

TEST_F(KVExceptionHandlerInstallTest, FolderThatCannotBeMadeGivesNoHandler)
{
    const QString regularFile = m_dir.filePath(QStringLiteral("plain-file"));
    QFile file(regularFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // A path below a regular file, the file itself and an empty path must each give null and one
    // message.
    for (const QString &folder : {regularFile + QStringLiteral("/dump"), regularFile, QString()}) {
        s_messages.clear();
        EXPECT_EQ(install(folder), nullptr) << folder.toStdString();
        EXPECT_EQ(s_messages, QStringList{kFailedMessage}) << folder.toStdString();
    }
}

TEST_F(KVExceptionHandlerInstallTest, MissingFolderIsCreatedAndASecondInstallIsRefused)
{
    const QString first = m_dir.filePath(QStringLiteral("a/b/dump"));
    const QString second = m_dir.filePath(QStringLiteral("second"));
    auto handler = install(first);
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(QFileInfo(first).isDir());
    EXPECT_TRUE(s_messages.isEmpty());

    // Refused while the first handler lives, even for a different folder.
    EXPECT_EQ(install(second), nullptr);
    EXPECT_EQ(s_messages, QStringList{kFailedMessage});

    // Destroying the first handler lets a new install succeed with no message.
    handler.reset();
    s_messages.clear();
    EXPECT_NE(install(second), nullptr);
    EXPECT_TRUE(s_messages.isEmpty());
}

TEST_F(KVExceptionHandlerInstallTest, DestroyingTheHandlerRestoresWhatWasThere)
{
    // The five signals whose actions install changes and destroying restores.
    const int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
    struct sigaction before[5];
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(::sigaction(fatalSignals[i], nullptr, &before[i]), 0);
    stack_t stackBefore;
    ASSERT_EQ(::sigaltstack(nullptr, &stackBefore), 0);

    auto handler = install(m_dir.filePath(QStringLiteral("dump")));
    ASSERT_NE(handler, nullptr);
    for (int i = 0; i < 5; ++i) {
        struct sigaction now;
        ::sigaction(fatalSignals[i], nullptr, &now);
        EXPECT_NE(now.sa_sigaction, before[i].sa_sigaction) << fatalSignals[i];
        // SA_ONSTACK lets the handler run on the alternate stack when the normal one is used up.
        EXPECT_TRUE(now.sa_flags & SA_ONSTACK);
    }
    stack_t stackInstalled;
    ::sigaltstack(nullptr, &stackInstalled);
    // Install sets an alternate stack of its own.
    EXPECT_NE(stackInstalled.ss_sp, stackBefore.ss_sp);

    handler.reset();
    for (int i = 0; i < 5; ++i) {
        struct sigaction after;
        ::sigaction(fatalSignals[i], nullptr, &after);
        EXPECT_EQ(after.sa_sigaction, before[i].sa_sigaction) << fatalSignals[i];
        // The C library adds flags of its own when setting an action; compare the caller's.
        const int callerFlags = SA_SIGINFO | SA_ONSTACK | SA_RESTART | SA_NODEFER | SA_RESETHAND;
        EXPECT_EQ(after.sa_flags & callerFlags, before[i].sa_flags & callerFlags) << fatalSignals[i];
    }
    stack_t stackAfter;
    ::sigaltstack(nullptr, &stackAfter);
    // After destruction the alternate stack and its flags are back as before.
    EXPECT_EQ(stackAfter.ss_sp, stackBefore.ss_sp);
    EXPECT_EQ(stackAfter.ss_flags, stackBefore.ss_flags);
}

} // namespace
