// The port and its adapter belong to one run: kestrel-cli against kestrel-sim with a
// second program started while the first one's run has the port closed (the adapter step,
// the bootloader, the restart), paths that are no terminals, and the terminal's exclusive
// mode after a run.
#include "cli/toolrun.h"
#include "support/simcontrolclient.h"
#include "support/simprocess.h"
#include "support/testimages.h"
#include "support/testpaths.h"
#include "support/ttystate.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#if defined(KESTREL_HAS_CLI) && defined(KESTREL_HAS_SIM) && defined(KESTREL_HAS_PACK)

namespace {

using CliTesting::ToolRun;
using SimAdapterProtocol::BoardMode;


class PortOwnershipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_socket = m_dir.filePath("adapter.sock");
        m_config = m_dir.filePath("Config.ini");
        QFile f(m_config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(CliTesting::simConfig(m_socket, "key=" + QByteArray(64, 'e') + "\n"));
    }

    ToolRun cli(const QStringList &args, int timeoutMs = 60000)
    {
        return CliTesting::runTool(TestPaths::cli(), args, m_config, m_dir.filePath("data"), timeoutMs);
    }

    // An MCU package (one image through the bootloader) made by kestrel-pack.
    QString mcuPackage(const QByteArray &program)
    {
        const QString raw = m_dir.filePath("raw-mcu.bin");
        QFile f(raw);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(TestImages::mcuImage(program));
        f.close();
        const QString out = m_dir.filePath("package");
        const ToolRun r =
            CliTesting::runTool(TestPaths::pack(),
                                {"--out", out, "--version", "PKG-HOLD", "--config", m_config, "--image",
                                 QStringLiteral("MCU_A.dat=%1:01-02-03-04").arg(raw)},
                                m_config, m_dir.filePath("packdata"), 30000);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        return out;
    }

    // Waits until the simulated board is in mode; false when it was not within the time.
    bool waitForMode(SimTesting::ControlClient &control, BoardMode mode, int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            BoardMode now = BoardMode::Reset;
            if (SimAdapterProtocol::parseModeReply(control.exchange(SimAdapterProtocol::modeRequest()),
                                                   &now) &&
                now == mode)
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    QTemporaryDir m_dir;
    QString m_socket;
    QString m_config;
};

// A version query started while an MCU upgrade has its port closed for the adapter and
// the bootloader, and again while it waits for the restarted board: each is told who holds
// the port and touches nothing, and the board ends with its whole new program.
TEST_F(PortOwnershipTest, AVersionQueryDuringAnMcuUpgradeIsRefusedAndTheFlashIsWhole)
{
    const QString flash = m_dir.filePath("flash.bin");
    SimProcess sim({"--control", m_socket, "--dump-flash", flash});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    const QByteArray program = TestImages::versionedImage("M3.0.0", 1000, 5);
    const QString package = mcuPackage(program);

    QProcess upgrade;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KESTREL_CONFIG"), m_config);
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath("data"));
    upgrade.setProcessEnvironment(env);
    upgrade.start(TestPaths::cli(), {"upgrade", package, "--port", sim.pty()});
    ASSERT_TRUE(upgrade.waitForStarted());
    const QString holder =
        QStringLiteral("port busy: %1 is held by kestrel-cli upgrade %2 --port %1 (PID %3)")
            .arg(sim.pty(), package)
            .arg(upgrade.processId());

    SimTesting::ControlClient control(m_socket);
    ASSERT_TRUE(control.connected());
    // The adapter holds the board in reset on its way into the bootloader: the upgrade's link
    // is closed now and reopens in bootloader mode a second later, for the erase and the write.
    ASSERT_TRUE(waitForMode(control, BoardMode::Reset, 30000))
        << upgrade.readAllStandardError().constData();
    const ToolRun during = cli({"versions", "--port", sim.pty()});
    EXPECT_EQ(during.status, 2) << during.err.toStdString();
    EXPECT_TRUE(during.err.contains(holder))
        << during.err.toStdString() << "\nexpected: " << holder.toStdString();

    // The adapter restarted the board into its firmware; the upgrade waits before it reopens.
    ASSERT_TRUE(waitForMode(control, BoardMode::Normal, 60000));
    const ToolRun restart = cli({"versions", "--port", sim.pty()});
    EXPECT_EQ(restart.status, 2) << restart.err.toStdString();
    EXPECT_TRUE(restart.err.contains(holder)) << restart.err.toStdString();

    ASSERT_TRUE(upgrade.waitForFinished(90000));
    EXPECT_EQ(upgrade.exitCode(), 0) << upgrade.readAllStandardError().constData();
    QFile written(flash);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Written in 256-byte chunks, the last padded with 0xFF.
    EXPECT_EQ(written.readAll(), program + QByteArray(24, char(0xFF)));
    EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::modeRequest(), BoardMode::Normal));

    // The run is over: its port is free and not left exclusive.
    EXPECT_EQ(TtyState::exclusiveMode(sim.pty()), 0);
    const ToolRun after = cli({"versions", "--port", sim.pty()});
    EXPECT_EQ(after.status, 0) << after.err.toStdString();
}

// Every command closes its port, also at the process's end: the terminal is not left
// in exclusive mode, which would refuse the next run of an ordinary user as "port busy".
TEST_F(PortOwnershipTest, ARunLeavesThePseudoTerminalNotExclusive)
{
    SimProcess sim({"--control", m_socket});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    ASSERT_EQ(TtyState::exclusiveMode(sim.pty()), 0);
    for (const QStringList &command : {QStringList{"versions"}, QStringList{"output", "get"}}) {
        SCOPED_TRACE(command.join(' ').toStdString());
        const ToolRun r = cli(command + QStringList{"--port", sim.pty()});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(TtyState::exclusiveMode(sim.pty()), 0);
    }
}

// --port naming something that is no terminal is refused before anything is opened or
// written, with what the path is; nothing is retried.
TEST_F(PortOwnershipTest, PathsThatAreNoTerminalsAreRefusedAtOnce)
{
    SimProcess sim({"--control", m_socket});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    const QString file = m_dir.filePath("notes.txt");
    const QByteArray bytes("the operator's notes, not a port\n");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    const QString folder = m_dir.filePath("folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString package = mcuPackage(TestImages::versionedImage("M3.0.0", 600, 6));

    const struct
    {
        QStringList command;
        QString path;
        QString message;
    } cases[] = {
        {{"versions"}, file, file + " is a regular file, not a serial port"},
        {{"upgrade", package}, file, file + " is a regular file, not a serial port"},
        {{"probe"}, "/dev/null", "/dev/null is a character device that is not a terminal, not a serial port"},
        {{"selfcheck"}, folder, folder + " is a directory, not a serial port"},
        {{"versions"}, m_dir.filePath("ttyGONE"), m_dir.filePath("ttyGONE") + " does not exist"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.command.join(' ') + " --port " + c.path).toStdString());
        QElapsedTimer clock;
        clock.start();
        const ToolRun r = cli(c.command + QStringList{"--port", c.path}, 30000);
        // A bound far below the old handshake wait (5 s) and retries (5 s), not a speed target.
        EXPECT_LT(clock.elapsed(), 3000);
        EXPECT_EQ(r.status, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
    // Nothing reached the adapter either: the board was never switched.
    SimTesting::ControlClient control(m_socket);
    ASSERT_TRUE(control.connected());
    EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::modeRequest(), BoardMode::Normal));
}

} // namespace

#endif
