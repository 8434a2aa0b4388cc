/*
 * Tests LogSetup against real files in temporary folders. The cases are Qt messages routed to the
 * file at mapped levels, a log folder that cannot be made, the console level each Console choice
 * leaves, and the crash banner written by the crash handler in a forked child. readLines() and
 * levelsOf() read the file back and pick out the level of each line whose message matches, using
 * the file line pattern. Tests that install a Qt message handler remove it again before their log
 * object goes, so later messages never reach a destroyed logger.
 */
#include "shell/logsetup.h"

#include "applog/spdlogbase.h"
#include "platform/kvexceptionhandler.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// A file line is a date and time to milliseconds, a bracketed number, the level, the logger's
// name, then the message. Group 1 is the level and group 2 the message.
const QRegularExpression kFileLineHead(
    QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[\d+\] \[([a-z]+)\] \[Kestrel\] (.*)$)"));

// A file that cannot be opened yields no lines. The empty piece after the final newline is
// dropped.
std::vector<std::string> readLines(const QString &path)
{
    QFile file(path);
    std::vector<std::string> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : file.readAll().split('\n'))
        lines.push_back(line.toStdString());
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// Level names of the lines whose message is `text`.
std::vector<std::string> levelsOf(const std::vector<std::string> &lines, const std::string &text)
{
    std::vector<std::string> levels;
    for (const std::string &line : lines) {
        const QRegularExpressionMatch match = kFileLineHead.match(QString::fromStdString(line));
        // Messages are compared whole, so a text that occurs inside a longer message is not
        // counted.
        if (match.hasMatch() && match.captured(2).toStdString() == text)
            levels.push_back(match.captured(1).toStdString());
    }
    return levels;
}

// Each test sets the log up on its own log object and file; the Qt message handler it
// installs is removed again afterwards.
class LogSetupTest : public ::testing::Test
{
protected:
    void TearDown() override { qInstallMessageHandler(nullptr); }

    QString logFile() const { return m_dir.filePath(QStringLiteral("log/Kestrel")); }
    std::vector<std::string> logLines()
    {
        m_log.flush();
        return readLines(logFile());
    }

    QTemporaryDir m_dir;
    LG::SpdlogBase m_log;
};

TEST_F(LogSetupTest, QtMessagesLandInTheFileAtTheMappedLevel)
{
    ASSERT_TRUE(LogSetup::init(m_log, logFile()));
    EXPECT_TRUE(QFileInfo(m_dir.filePath(QStringLiteral("log"))).isDir());

    const struct
    {
        QtMsgType type;
        const char *level;
    } cases[] = {
        {QtDebugMsg, "debug"},    {QtInfoMsg, "info"},      {QtWarningMsg, "warning"},
        {QtCriticalMsg, "error"}, {QtFatalMsg, "critical"}, {static_cast<QtMsgType>(5), "trace"},
    };
    // Called directly: a real fatal message would end the test. 5 is a type this Qt does
    // not have, yet within the range the enum can hold.
    const QtMessageHandler handler = qInstallMessageHandler(nullptr);
    // Installing nullptr returns the current handler, which is put straight back.
    qInstallMessageHandler(handler);
    ASSERT_NE(handler, nullptr);
    for (const auto &c : cases) {
        // The "{}" in each text checks that a Qt message is not taken as a format string.
        const QString text = QStringLiteral("mapped {} %1").arg(c.level);
        handler(c.type, QMessageLogContext(), text);
        // logLines() flushes first, so each message is in the file before it is looked for.
        // Exactly one line per text must carry the expected level.
        EXPECT_EQ(levelsOf(logLines(), text.toStdString()), std::vector<std::string>{c.level}) << c.level;
    }

    qWarning("through qWarning %d", 7);
    qInfo() << "through qInfo";
    const auto lines = logLines();
    EXPECT_EQ(levelsOf(lines, "through qWarning 7"), std::vector<std::string>{"warning"});
    EXPECT_EQ(levelsOf(lines, "through qInfo"), std::vector<std::string>{"info"});
}

TEST_F(LogSetupTest, FileThatCannotBeOpenedIsReportedAndLoggingGoesOn)
{
    // A plain file named "log" takes the place of the log folder, so the folder cannot be created.
    QFile plain(m_dir.filePath(QStringLiteral("log")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Standard output is captured too, to prove the failure is reported only on standard error.
    EXPECT_FALSE(LogSetup::init(m_log, logFile()));
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), ""); // standard output may carry JSON
    EXPECT_THAT(printed, StartsWith("Log init failed: "));
    EXPECT_THAT(printed, HasSubstr("Kestrel"));
    // The console sink made it; Qt messages still reach the logger.
    EXPECT_EQ(m_log.logger()->sinks().size(), 1u);
    // This message goes through the handler that is still installed, to a logger with only its
    // console sink. The test only needs it to return.
    qDebug("after a failed set-up");
}

// What a terminal sees of the log: by default only warnings and above (debug lines carry
// whole style sheets and frames in hex), everything with --verbose, nothing for the
// command-line tool. The file keeps every level in each case.
TEST(LogSetupConsole, ConsoleLevelFollowsTheChoiceAndTheFileKeepsEverything)
{
    const struct
    {
        LogSetup::Console console;
        const char *name;
        bool debug, info, warning, critical;
    } cases[] = {
        {LogSetup::Console::WarningsUp, "warnings up", false, false, true, true},
        {LogSetup::Console::Everything, "everything", true, true, true, true},
        {LogSetup::Console::None, "none", false, false, false, false},
    };
    for (const auto &c : cases) {
        // Each case gets its own folder and log object. The log object lives in an inner scope, so
        // it is destroyed before the next case sets up.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("log/Kestrel"));
        std::string printed;
        {
            LG::SpdlogBase log;
            ::testing::internal::CaptureStdout();
            LogSetup::init(log, file, c.console);
            qDebug("console probe: debug");
            qInfo("console probe: info");
            qWarning("console probe: warning");
            qCritical("console probe: critical");
            // The logger and then stdout are flushed before the capture ends; otherwise buffered
            // console output would be missed.
            log.flush();
            ::fflush(stdout);
            printed = ::testing::internal::GetCapturedStdout();
            // The handler is removed before the log object leaves the scope.
            qInstallMessageHandler(nullptr);
            log.flush();
            const auto lines = readLines(file);
            for (const char *level : {"debug", "info", "warning", "critical"})
                EXPECT_EQ(levelsOf(lines, std::string("console probe: ") + level).size(), 1u)
                    << c.name << ": " << level << " missing in the file";
        }
        // The console output is compared level by level against the case's flags. The file was
        // checked above to hold all four levels in every case.
        EXPECT_EQ(printed.find("console probe: debug") != std::string::npos, c.debug) << c.name << "\n"
                                                                                      << printed;
        EXPECT_EQ(printed.find("console probe: info") != std::string::npos, c.info) << c.name << "\n"
                                                                                    << printed;
        EXPECT_EQ(printed.find("console probe: warning") != std::string::npos, c.warning) << c.name << "\n"
                                                                                          << printed;
        EXPECT_EQ(printed.find("console probe: critical") != std::string::npos, c.critical) << c.name << "\n"
                                                                                            << printed;
    }
}

// The program's own crash path: the log set up as at start, the crash handler with the
// banner callback, then a crash. Runs in a child, as the banner shuts the log down.
TEST(LogSetupCrash, CrashBannerIsTheLastThingInTheMainLog)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ::fflush(nullptr);
    // The standard streams were flushed just before the fork, so the child does not write the
    // parent's buffered output a second time.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // No core file is written when the child aborts.
        const rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // The default init() places its log under the data folder. Pointing that folder at the
        // temporary folder makes the log appear at the path the parent reads below.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
        LogSetup::init();
        qInfo("before the crash");
        auto handler =
            KVExceptionHandler::install(dir.filePath(QStringLiteral("dump")), QStringLiteral("1.0.0"),
                                        QString(), 0, QStringLiteral("Kelvanto"), &LogSetup::crashBanner);
        // abort() raises the crash that the handler turns into the banner. If install fails, the
        // child exits normally with 1, which fails the WIFSIGNALED check.
        if (handler)
            std::abort();
        ::_exit(1);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    // The parent polls every 20 ms for up to 60 seconds and kills the child after that.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            FAIL() << "child did not end";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The child must have died from SIGABRT.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);

    const auto lines = readLines(dir.filePath(QStringLiteral("Kelvanto/Kestrel/log/Kestrel")));
    // The file needs at least the info line and the six lines of the banner.
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(levelsOf(lines, "before the crash"), std::vector<std::string>{"info"});
    const char *const banner[] = {"####################################################",
                                  "#                    Crash                         #",
                                  "####################################################"};
    const QRegularExpression location(QStringLiteral(R"(^ //logsetup\.cpp:crashBanner\(\)#\d+\.$)"));
    // The banner is the last six lines. Each of its three lines is an info message ending in the
    // suffix's space, followed by its location line from crashBanner().
    const size_t first = lines.size() - 6;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(levelsOf({lines[first + 2 * i]}, std::string(banner[i]) + " "),
                  std::vector<std::string>{"info"})
            << lines[first + 2 * i];
        EXPECT_TRUE(location.match(QString::fromStdString(lines[first + 2 * i + 1])).hasMatch())
            << lines[first + 2 * i + 1];
    }
}

} // namespace
