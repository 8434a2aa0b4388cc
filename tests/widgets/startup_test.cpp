// Two starts of the real program: the second hands "show" to the first and ends.
#include "support/testpaths.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Localhost port on which the running program's control channel accepts connections; startFirst,
// sendRaw and SetUp's probe all use it.
constexpr quint16 controlPort = 40160;

// QFile::copy will not overwrite an existing file, so any old target is removed first.
bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

// A copy of the program folder in a temporary place, with its own data, config and
// runtime folders, so the test touches nothing of the user's.
class ProgramFolder
{
public:
    ProgramFolder()
    {
        const QDir bin(TestPaths::binDir());
        QDir().mkpath(program() + "/Config");
        // The && chain stops copying at the first failure, leaving ok false; SetUp then fails the
        // test with a message instead of running a half-built program folder.
        ok = copyFile(bin.filePath("kestrel"), program() + "/kestrel") &&
             copyFile(bin.filePath("Config/Config.ini"), program() + "/Config/Config.ini") &&
             copyFile(bin.filePath("LanguageEN_COMMON.xml"), program() + "/LanguageEN_COMMON.xml") &&
             copyFile(bin.filePath("LanguageCN_COMMON.xml"), program() + "/LanguageCN_COMMON.xml") &&
             copyFile(bin.filePath("Kestrel.ico"), program() + "/Kestrel.ico");
        // The trailing * also picks up versioned file names of the library; each must copy for ok
        // to stay true.
        for (const QString &lib : bin.entryList({"libhostmetrics.so*"}, QDir::Files | QDir::System))
            ok = ok && copyFile(bin.filePath(lib), program() + "/" + lib);
        // Owner read, write and execute are set on the copied executable so that QProcess can
        // start it.
        QFile::setPermissions(program() + "/kestrel", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(root.filePath("run"));
        // The XDG base directory rules expect the runtime folder to be reachable only by its
        // owner, hence owner-only permissions.
        QFile::setPermissions(root.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString program() const { return root.filePath("program"); }
    QString executable() const { return program() + "/kestrel"; }

    // The offscreen platform lets the program run without a display, and the three XDG variables
    // send its runtime, data and config files into the temporary root, where the tests later read
    // the log and the session start entry.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", root.filePath("run"));
        env.insert("XDG_DATA_HOME", root.filePath("data"));
        env.insert("XDG_CONFIG_HOME", root.filePath("config"));
        return env;
    }

    // The temporary folder and everything the program wrote there go away when the ProgramFolder
    // is destroyed.
    QTemporaryDir root;
    bool ok = false;
};

class StartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.ok) << "could not copy the program folder";
        // The probe server closes when it goes out of scope at the end of SetUp, so the port is
        // free again before the program under test starts.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, controlPort))
            GTEST_SKIP() << "port 40160 is in use on this machine";
    }

    void TearDown() override
    {
        // A test that failed part-way may leave the first instance running; it is killed so it
        // does not hold the port for the next test.
        if (first.state() != QProcess::NotRunning) {
            first.kill();
            first.waitForFinished(5000);
        }
    }

    void startFirst(const QStringList &args)
    {
        first.setProcessEnvironment(folder.environment());
        first.setProcessChannelMode(QProcess::MergedChannels);
        // The tests read the program's info lines, which a terminal sees only with --verbose.
        first.start(folder.executable(), args + QStringList{"--verbose"});
        ASSERT_TRUE(first.waitForStarted(10000));
        // Up once its control channel accepts connections.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, controlPort);
                return s.waitForConnected(200);
            },
            20000))
            << "first instance never listened: " << output().toStdString();
    }

    QString output()
    {
        // readAll drains the process buffer, so everything read so far is kept in m_output; every
        // check goes through output() and sees the whole history.
        m_output += QString::fromLocal8Bit(first.readAll());
        return m_output;
    }

    bool waitForOutput(const QString &text, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return output().contains(text); }, timeoutMs);
    }

    // Returns whatever the program answers within about 700 ms: an empty array means it sent
    // nothing back, and "<not connected>" tells a refused connection apart from that.
    QByteArray sendRaw(const QByteArray &request)
    {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, controlPort);
        if (!s.waitForConnected(3000))
            return "<not connected>";
        s.write(request);
        s.waitForBytesWritten(1000);
        s.waitForReadyRead(700);
        return s.readAll();
    }

    ProgramFolder folder;
    QProcess first;
    QString m_output;
};

TEST_F(StartupTest, SecondStartShowsTheFirstAndEndsWithZero)
{
    startFirst({"1"}); // hidden in the tray, as the session start entry runs it
    ASSERT_TRUE(waitForOutput("main window hidden")) << output().toStdString();

    // Anything but the exact request is only logged.
    EXPECT_EQ(sendRaw("SHOW"), QByteArray());
    // A lowercase request with a trailing newline is also not the exact request, so it too gets no
    // reply.
    EXPECT_EQ(sendRaw("show\n"), QByteArray());
    ASSERT_TRUE(waitForOutput("local tcp server recv: SHOW"));
    // Only the start itself produced "main window shown", so neither raw request showed the
    // window.
    EXPECT_EQ(output().count("main window shown"), 1);

    QProcess second;
    second.setProcessEnvironment(folder.environment());
    second.setProcessChannelMode(QProcess::MergedChannels);
    // No start argument, the same environment, and therefore the same port: this start finds the
    // first instance and hands its request over.
    second.start(folder.executable(), QStringList{"--verbose"});
    ASSERT_TRUE(second.waitForStarted(10000));
    // The first instance answers from its event loop, so keep this one's running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 40000));
    const QString secondOutput = QString::fromLocal8Bit(second.readAll());
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << secondOutput.toStdString();
    // The second start prints the first instance's "ok" answer before ending with code 0.
    EXPECT_TRUE(secondOutput.contains("recv: ok")) << secondOutput.toStdString();

    EXPECT_TRUE(waitForOutput("local tcp server recv: show")) << output().toStdString();
    EXPECT_TRUE(waitForOutput("local server write finished!"));
    // A second "main window shown" line proves the hand-over reached the window, and the first
    // instance keeps running afterwards.
    EXPECT_TRUE(QTest::qWaitFor([&] { return output().count("main window shown") >= 2; }, 5000))
        << output().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    QFile flag(folder.program() + "/flag.txt");
    ASSERT_TRUE(flag.open(QIODevice::ReadOnly));
    const QString line = QString::fromUtf8(flag.readLine());
    // flag.txt holds one line: a date and time with milliseconds in the form yyyy.MM.dd
    // hh:mm:ss.zzz, one space, a token without spaces, then a newline.
    EXPECT_TRUE(
        QRegularExpression(R"(^\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d\.\d{3} \S+\n$)").match(line).hasMatch())
        << line.toStdString();

    // Both starts (re)write the session start entry.
    QFile entry(folder.root.filePath("config/autostart/kestrel.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // The entry starts the program with argument 1, the same hidden start that startFirst({"1"})
    // imitates.
    EXPECT_TRUE(QString::fromUtf8(entry.readAll()).contains("Exec=" + folder.executable() + " 1\n"));
}

TEST_F(StartupTest, StartArgumentDecidesVisibility)
{
    struct Case
    {
        QStringList args;
        bool hidden;
    };
    // Argument "10" must end hidden, while "0" and no argument must stay shown; the window logs
    // "main window shown" in each case, and a hidden start adds "main window hidden" after it.
    for (const Case &c : {Case{{"10"}, true}, Case{{"0"}, false}, Case{{}, false}}) {
        // Clearing keeps the previous run's lines from answering this run's checks, since the same
        // QProcess is reused.
        m_output.clear();
        startFirst(c.args);
        ASSERT_TRUE(waitForOutput("main window shown")) << output().toStdString();
        // Gives a following "main window hidden" line time to arrive before its presence is
        // judged.
        QTest::qWait(300);
        EXPECT_EQ(output().contains("main window hidden"), c.hidden) << c.args.join(' ').toStdString();
        first.kill();
        first.waitForFinished(5000);
    }
}

// Started from a terminal the program shows only warnings and above; --verbose shows
// every line (the file keeps every level either way).
TEST_F(StartupTest, ConsoleShowsWarningsUnlessVerbose)
{
    first.setProcessEnvironment(folder.environment());
    first.setProcessChannelMode(QProcess::MergedChannels);
    // Started directly rather than through startFirst, so without --verbose.
    first.start(folder.executable(), QStringList());
    ASSERT_TRUE(first.waitForStarted(10000));
    // The log file lies under the XDG_DATA_HOME that environment() points into the temporary root.
    const QString logFile = folder.root.filePath("data/Kelvanto/Kestrel/log/Kestrel");
    // The file has the window's info line once the window is up (flushed within a second).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QFile f(logFile);
            return f.open(QIODevice::ReadOnly) && f.readAll().contains("main window shown");
        },
        20000));
    // The extra wait lets console lines written after the window came up reach the merged output
    // before it is checked.
    QTest::qWait(300);
    const QString quiet = output();
    EXPECT_FALSE(quiet.contains("main window shown")) << quiet.toStdString();
    EXPECT_FALSE(quiet.contains("[debug]")) << quiet.toStdString();
    EXPECT_FALSE(quiet.contains("[info]")) << quiet.toStdString();
    first.kill();
    first.waitForFinished(5000);

    m_output.clear();
    startFirst({});
    EXPECT_TRUE(waitForOutput("main window shown")) << output().toStdString();
    // The verbose run shows debug lines on the console as well.
    EXPECT_TRUE(output().contains("[debug]")) << output().toStdString();
}

} // namespace
