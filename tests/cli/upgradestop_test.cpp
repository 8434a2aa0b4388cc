// kestrel-cli against kestrel-sim where a run ends early: an ending signal at each phase of
// an upgrade (and of a command that only reads), a second signal, a killed run and its
// re-run, a line that goes away, images that must not reach the flash, an unusable
// program configuration and a reply limit out of range.
#include "cli/toolrun.h"
#include "support/simcontrolclient.h"
#include "support/simprocess.h"
#include "support/testimages.h"
#include "support/testpaths.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

#if defined(KESTREL_HAS_CLI) && defined(KESTREL_HAS_SIM) && defined(KESTREL_HAS_PACK)

using CliTesting::ToolRun;
using TestImages::mcuImage;
using TestImages::versionedImage;

const char kArchive[] = "KESTREL_M620_STOP";

// A kestrel-cli run that the test can signal while it goes on.
class RunningCli
{
public:
    RunningCli(const QStringList &args, const QString &config, const QString &dir)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KESTREL_CONFIG", config);
        env.insert("XDG_DATA_HOME", QDir(dir).filePath("data"));
        env.insert("TMPDIR", QDir(dir).filePath("tmp"));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(QDir(dir).filePath("work"));
        m_process.start(TestPaths::cli(), args);
        m_process.waitForStarted();
    }
    ~RunningCli()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Waits until stderr holds text; false when the run ended or the time ran out first.
    bool waitForError(const QString &text, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_err.contains(text)) {
            if (clock.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(50);
            m_err += QString::fromUtf8(m_process.readAllStandardError());
        }
        return true;
    }
    void signal(int signalNumber) { ::kill(pid_t(m_process.processId()), signalNumber); }
    // Exit status, or -1 when it crashed or did not end in time.
    int finish(int timeoutMs)
    {
        if (!m_process.waitForFinished(timeoutMs))
            return -1;
        m_err += QString::fromUtf8(m_process.readAllStandardError());
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    QString err() const { return m_err; }

private:
    QProcess m_process;
    QString m_err;
};

class UpgradeStopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_socket = m_dir.filePath("adapter.sock");
        m_config = m_dir.filePath("Config.ini");
        writeConfig("timeout=2000");
        for (const char *name : {"work", "tmp", "package"})
            ASSERT_TRUE(QDir().mkpath(m_dir.filePath(name)));
    }

    void writeConfig(const QByteArray &timeoutLine)
    {
        QByteArray config = CliTesting::simConfig(m_socket, "key=" + QByteArray(64, 'e') + "\n");
        config.replace("timeout=2000", timeoutLine);
        QFile f(m_config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(config);
    }

    ToolRun cli(const QStringList &args, int timeoutMs = 90000)
    {
        return CliTesting::runTool(TestPaths::cli(), args, m_config, m_dir.filePath("data"), timeoutMs,
                                   m_dir.filePath("work"), m_dir.filePath("tmp"));
    }

    // One raw image packed as an archive in the package folder.
    QString pack(const QString &imageName, const QByteArray &raw)
    {
        const QString rawPath = m_dir.filePath("raw.bin");
        QFile f(rawPath);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(raw);
        f.close();
        const ToolRun r = CliTesting::runTool(TestPaths::pack(),
                                              {"--out", m_dir.filePath("package"), "--zip", kArchive,
                                               "--version", "PKG-STOP", "--config", m_config, "--image",
                                               QStringLiteral("%1=%2:01-02-03-04").arg(imageName, rawPath)},
                                              m_config, m_dir.filePath("packdata"), 30000);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        return QDir(m_dir.filePath("package")).filePath(QStringLiteral("%1.zip").arg(kArchive));
    }

    QStringList entries(const QString &folder) { return CliTesting::entriesBelow(m_dir.filePath(folder)); }

    // Nothing unpacked is left: not in the temporary folder, not beside the archive.
    void expectNothingLeft()
    {
        EXPECT_EQ(entries("tmp"), QStringList());
        EXPECT_EQ(entries("work"), QStringList());
        EXPECT_EQ(entries("package"), QStringList{QStringLiteral("%1.zip").arg(kArchive)});
    }

    QTemporaryDir m_dir;
    QString m_socket;
    QString m_config;
};

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ---- An ending signal at each phase: the run stops at a safe point and says how it left the board.

enum class Path
{
    DeviceLink, // an FPGA image in 2048-byte blocks
    Bootloader  // an MCU image through the bootloader
};

struct Phase
{
    const char *name;
    Path path;
    int signalNumber;
    const char *waitFor; // stderr text after which the signal goes
    int delayMs;         // and this long after it
    int status;
    std::vector<const char *> says; // on stderr
    bool flashWhole;                // the simulator's flash holds the whole program afterwards
};

void PrintTo(const Phase &phase, std::ostream *out)
{
    *out << phase.name;
}

class UpgradeStopPhaseTest : public UpgradeStopTest, public ::testing::WithParamInterface<Phase>
{
};

// A program of 64 chunks: long enough at the paced 115200 baud to be signalled mid-write.
const QByteArray kMcuProgram = versionedImage("M7.0.0", 64 * 256, 21);
// 40 blocks over the device link.
const QByteArray kFpgaImage = versionedImage("F7.0.0", 40 * 2048, 22);

TEST_P(UpgradeStopPhaseTest, StopsAtASafePointAndOneReRunCompletes)
{
    const Phase &phase = GetParam();
    const QString flash = m_dir.filePath("flash.bin");
    SimProcess sim({"--control", m_socket, "--pace", "--dump-flash", flash});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    const QString package = phase.path == Path::Bootloader ? pack("MCU_A.dat", mcuImage(kMcuProgram))
                                                           : pack("FPGA_A.dat", kFpgaImage);

    {
        RunningCli run({"upgrade", package, "--port", sim.pty()}, m_config, m_dir.path());
        ASSERT_TRUE(run.waitForError(QString::fromUtf8(phase.waitFor), 60000)) << run.err().toStdString();
        QThread::msleep(ulong(phase.delayMs));
        run.signal(phase.signalNumber);
        const int status = run.finish(60000);
        EXPECT_EQ(status, phase.status) << run.err().toStdString();
        for (const char *text : phase.says)
            EXPECT_TRUE(run.err().contains(QString::fromUtf8(text))) << text << "\n"
                                                                     << run.err().toStdString();
    }
    SimTesting::ControlClient control(m_socket);
    ASSERT_TRUE(control.connected());
    EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::modeRequest(), SimAdapterProtocol::BoardMode::Normal));
    if (phase.path == Path::Bootloader) {
        if (phase.flashWhole)
            EXPECT_EQ(readFile(flash), kMcuProgram);
        else
            EXPECT_FALSE(QFile::exists(flash)) << "the flash was written";
    }
    expectNothingLeft();

    const ToolRun rerun = cli({"upgrade", package, "--port", sim.pty()});
    EXPECT_EQ(rerun.status, 0) << rerun.err.toStdString();
    if (phase.path == Path::Bootloader) {
        EXPECT_EQ(readFile(flash), kMcuProgram);
    }
    expectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Phases, UpgradeStopPhaseTest,
    ::testing::Values(Phase{"DeviceLinkBlocks",
                            Path::DeviceLink,
                            SIGTERM,
                            "FPGA  [",
                            0,
                            143,
                            {"SIGTERM received; stopping at the next safe point", "stopped by SIGTERM",
                             "the part was not written", "runs its firmware"},
                            false},
                      // The adapter takes 2.5 s to switch the board: the signal comes while it does.
                      Phase{"BootloaderBeforeErase",
                            Path::Bootloader,
                            SIGINT,
                            "upgrading 1 part(s)",
                            1500,
                            130,
                            {"stopped by SIGINT",
                             "before the erase; the board was restarted into its old firmware",
                             "runs its firmware"},
                            false},
                      Phase{"BootloaderDuringWrite",
                            Path::Bootloader,
                            SIGTERM,
                            "MCU   [",
                            0,
                            143,
                            {"the write is finished first", "stopped by SIGTERM",
                             "was written whole and restarted into its new firmware"},
                            true},
                      Phase{"BootloaderAtRestart",
                            Path::Bootloader,
                            SIGINT,
                            "MCU   [####################] 100%",
                            500,
                            130,
                            {"stopped by SIGINT", "after the part was written and the board restarted",
                             "was written whole and restarted into its new firmware"},
                            true}),
    [](const ::testing::TestParamInfo<Phase> &info) { return std::string(info.param.name); });

// A second signal does not wait for the write: the board stays in its bootloader, erased,
// and says so; the next run finds it there with no firmware to restart into and writes it
// through its bootloader at the first try.
TEST_F(UpgradeStopTest, ASecondSignalStopsAtOnceAndTheReRunWritesTheBoard)
{
    const QString flash = m_dir.filePath("flash.bin");
    SimProcess sim({"--control", m_socket, "--pace", "--dump-flash", flash});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    const QString package = pack("MCU_A.dat", mcuImage(kMcuProgram));
    {
        RunningCli run({"upgrade", package, "--port", sim.pty()}, m_config, m_dir.path());
        ASSERT_TRUE(run.waitForError("MCU   [", 60000)) << run.err().toStdString();
        run.signal(SIGTERM);
        ASSERT_TRUE(run.waitForError("the write is finished first", 5000)) << run.err().toStdString();
        run.signal(SIGTERM);
        EXPECT_EQ(run.finish(10000), 143) << run.err().toStdString();
        EXPECT_TRUE(run.err().contains("SIGTERM again: stopped at once; the board on " + sim.pty() +
                                       " is in its bootloader with its flash erased"))
            << run.err().toStdString();
    }
    SimTesting::ControlClient control(m_socket);
    ASSERT_TRUE(control.connected());
    EXPECT_TRUE(
        control.modeAfter(SimAdapterProtocol::modeRequest(), SimAdapterProtocol::BoardMode::Bootloader));

    const ToolRun rerun = cli({"upgrade", package, "--port", sim.pty()});
    EXPECT_EQ(rerun.status, 0) << rerun.err.toStdString();
    EXPECT_TRUE(rerun.err.contains("is in its bootloader and needs its firmware")) << rerun.err.toStdString();
    EXPECT_EQ(readFile(flash), kMcuProgram);
    expectNothingLeft();
}

// A run killed outright mid-write leaves the board in its bootloader with half a program,
// which it cannot start: versions reports the MCU as in its bootloader (its own status), and
// one re-run writes it through the bootloader without a handshake; the board then runs the
// new program.
TEST_F(UpgradeStopTest, AKilledBootloaderWriteIsReportedAndOneReRunCompletesIt)
{
    const QString flash = m_dir.filePath("flash.bin");
    SimProcess sim({"--control", m_socket, "--pace", "--dump-flash", flash});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    const QString package = pack("MCU_A.dat", mcuImage(kMcuProgram));
    {
        RunningCli run({"upgrade", package, "--port", sim.pty()}, m_config, m_dir.path());
        ASSERT_TRUE(run.waitForError("MCU   [", 60000)) << run.err().toStdString();
        run.signal(SIGKILL);
        run.finish(10000);
    }
    ASSERT_NE(readFile(flash), kMcuProgram); // cut short

    const ToolRun stuck = cli({"versions", "--port", sim.pty()});
    EXPECT_EQ(stuck.status, 14) << stuck.err.toStdString();
    EXPECT_TRUE(stuck.out.contains("  MCU    in bootloader \u2014 needs its firmware\n"))
        << stuck.out.toStdString();
    EXPECT_TRUE(stuck.err.contains("on " + sim.pty() + ": MCU in bootloader \u2014 needs its firmware"))
        << stuck.err.toStdString();
    // Its link stayed closed: the firmware never started, and no frame reached the bootloader
    // as a command.
    EXPECT_TRUE(sim.log().contains("the firmware does not start, the board stays in its bootloader"))
        << sim.log().toStdString();

    const ToolRun rerun = cli({"upgrade", package, "--port", sim.pty()});
    EXPECT_EQ(rerun.status, 0) << rerun.err.toStdString();
    EXPECT_TRUE(
        rerun.err.contains("is in its bootloader and needs its firmware: only its MCU can be written"))
        << rerun.err.toStdString();
    EXPECT_EQ(readFile(flash), kMcuProgram);

    const ToolRun versions = cli({"versions", "--port", sim.pty()});
    EXPECT_EQ(versions.status, 0) << versions.err.toStdString();
    EXPECT_TRUE(versions.out.contains("  MCU    M7.0.0")) << versions.out.toStdString();
    SimTesting::ControlClient control(m_socket);
    ASSERT_TRUE(control.connected());
    EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::modeRequest(), SimAdapterProtocol::BoardMode::Normal));
}

// A device-link run killed mid-blocks leaves the board with a transfer half done; the next
// run's start command opens a fresh one, and the whole image arrives without a power cycle.
TEST_F(UpgradeStopTest, AKilledDeviceLinkRunIsUpgradedAgainByTheNextRun)
{
    const QString images = m_dir.filePath("images");
    SimProcess sim({"--control", m_socket, "--pace", "--dump-images", images});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    const QString package = pack("FPGA_A.dat", kFpgaImage);
    {
        RunningCli run({"upgrade", package, "--port", sim.pty()}, m_config, m_dir.path());
        ASSERT_TRUE(run.waitForError("FPGA  [", 60000)) << run.err().toStdString();
        QThread::msleep(300);
        run.signal(SIGKILL);
        run.finish(10000);
    }
    EXPECT_FALSE(QFile::exists(QDir(images).filePath("target1-index0.bin"))) << "the image completed";

    const ToolRun rerun = cli({"upgrade", package, "--port", sim.pty()});
    EXPECT_EQ(rerun.status, 0) << rerun.err.toStdString();
    EXPECT_TRUE(sim.log().contains("abandoned after")) << sim.log().toStdString();
    EXPECT_EQ(readFile(QDir(images).filePath("target1-index0.bin")), kFpgaImage);
    const ToolRun versions = cli({"versions", "--port", sim.pty()});
    EXPECT_EQ(versions.status, 0) << versions.err.toStdString();
    EXPECT_TRUE(versions.out.contains("  FPGA   F7.0.0")) << versions.out.toStdString();
}

// JSON of a board in its bootloader: the card says so, its MCU part carries the state, and
// the error object has the status of its own.
TEST_F(UpgradeStopTest, VersionsOfABoardWithAnErasedFlashInJson)
{
    SimProcess sim({"--control", m_socket, "--flash-erased", "--boot-id", "backplane"});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    const ToolRun r = cli({"versions", "--json", "--port", sim.pty()});
    EXPECT_EQ(r.status, 14) << r.err.toStdString();
    const QJsonObject report = QJsonDocument::fromJson(r.out.toUtf8()).object();
    const QJsonArray cards = report.value("cards").toArray();
    ASSERT_EQ(cards.size(), 1) << r.out.toStdString();
    const QJsonObject card = cards.at(0).toObject();
    EXPECT_EQ(card.value("type").toInt(), 6);
    EXPECT_TRUE(card.value("inBootloader").toBool());
    const QJsonObject mcu = card.value("parts").toArray().at(0).toObject();
    EXPECT_EQ(mcu.value("part").toString(), "MCU");
    EXPECT_EQ(mcu.value("state").toString(), QString::fromUtf8("in bootloader \u2014 needs its firmware"));
    EXPECT_EQ(report.value("error").toObject().value("code").toInt(), 14);
    EXPECT_EQ(report.value("error").toObject().value("step").toString(), "probe");
}

// Commands that only read stop too, release the port and end with the signal's status.
TEST_F(UpgradeStopTest, CommandsThatOnlyReadStopAndReleaseThePort)
{
    const struct
    {
        QStringList args;
        QStringList simOptions;
        int signalNumber;
        int status;
    } cases[] = {
        {{"monitor", "--port", "{port}"}, {}, SIGHUP, 129},
        // The FPGA version never answers: the command waits for it.
        {{"versions", "--wait", "30000", "--port", "{port}"}, {"--selfcheck-silent", "2"}, SIGINT, 130},
        {{"selfcheck", "--port", "{port}"}, {"--selfcheck-silent", "10"}, SIGTERM, 143},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        SimProcess sim(c.simOptions + QStringList{"--control", m_socket});
        ASSERT_TRUE(sim.started()) << sim.output().toStdString();
        QStringList args = c.args;
        args.replaceInStrings("{port}", sim.pty());
        RunningCli run(args, m_config, m_dir.path());
        // Past the handshake (which blocks the command for its wait) into the command's work.
        QThread::msleep(2500);
        run.signal(c.signalNumber);
        EXPECT_EQ(run.finish(20000), c.status) << run.err().toStdString();
        EXPECT_TRUE(run.err().contains(QStringLiteral("stopped by ")) &&
                    run.err().contains(sim.pty() + " released"))
            << run.err().toStdString();
        // Released: the next command opens the port at once.
        const ToolRun versions = cli({"versions", "--wait", "500", "--port", sim.pty()}, 30000);
        EXPECT_FALSE(versions.err.contains("port busy")) << versions.err.toStdString();
    }
}

// A line that goes away mid-upgrade is named as such, with its port.
TEST_F(UpgradeStopTest, ALostLineNamesThePort)
{
    SimProcess sim({"--control", m_socket, "--pace"});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    const QString package = pack("FPGA_A.dat", kFpgaImage);
    RunningCli run({"upgrade", package, "--port", sim.pty()}, m_config, m_dir.path());
    ASSERT_TRUE(run.waitForError("FPGA  [", 60000)) << run.err().toStdString();
    sim.kill();
    EXPECT_EQ(run.finish(30000), 6) << run.err().toStdString();
    EXPECT_TRUE(run.err().contains(sim.pty() + " went away during block ")) << run.err().toStdString();
    EXPECT_FALSE(run.err().contains("within 5000 ms")) << run.err().toStdString();
}

// ---- Nothing is erased that cannot be written.

TEST_F(UpgradeStopTest, McuImagesThatCannotBeWrittenWholeAreRefusedBeforeTheBoardIsTouched)
{
    QByteArray longHeader = mcuImage(QByteArray(1000, 'p'));
    longHeader[0] = char(0xE9); // 1001 bytes claimed: 0x03E9
    const struct
    {
        const char *name;
        QByteArray image;
        const char *says;
    } cases[] = {
        // Larger than the 512 KiB flash, its header claiming a small program.
        {"oversized", mcuImage(QByteArray(0x80000, 'p')).replace(0, 4, QByteArray::fromHex("e8030000")),
         "is 524544 bytes (524288 of program after its header), more than the 524288 bytes of the board's "
         "flash"},
        {"header longer than the program", longHeader,
         "its header gives 1001 bytes of program, but only 1000 follow the header"},
        // (A header-only image is refused by kestrel-pack already; the program's own check of it
        // is in the image table test.)
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString flash = m_dir.filePath("flash.bin");
        SimProcess sim({"--control", m_socket, "--dump-flash", flash});
        ASSERT_TRUE(sim.started()) << sim.output().toStdString();
        const QString package = pack("MCU_A.dat", c.image);
        const ToolRun r = cli({"upgrade", package, "--port", sim.pty()});
        EXPECT_EQ(r.status, 6) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("nothing was sent to the board")) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(flash));
        // The adapter never switched the board.
        EXPECT_FALSE(sim.log().contains("board now in mode")) << sim.log().toStdString();
        QFile::remove(flash);
    }
}

TEST_F(UpgradeStopTest, AOneMillisecondReplyLimitIsRaisedWithAWarningAndTheUpgradeCompletes)
{
    writeConfig("timeout=1");
    const QString flash = m_dir.filePath("flash.bin");
    SimProcess sim({"--control", m_socket, "--pace", "--dump-flash", flash});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    const QByteArray program = versionedImage("M8.0.0", 3000, 23);
    const QString package = pack("MCU_A.dat", mcuImage(program));
    const ToolRun r = cli({"upgrade", package, "--port", sim.pty()});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(
        r.err.contains("warning: TimeOut/timeout=1 is below the shortest reply limit of 500 ms; 500 ms is "
                       "used instead (in " +
                       QDir::toNativeSeparators(m_config) + ")"))
        << r.err.toStdString();
    const QByteArray written = readFile(flash);
    EXPECT_EQ(written.left(program.size()), program);
}

TEST_F(UpgradeStopTest, AnUnusableProgramConfigurationEndsWithStatus5BeforeTheChassisIsTouched)
{
    SimProcess sim({"--control", m_socket, "--verbose"});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    const QString package = pack("FPGA_A.dat", versionedImage("F7.1.0", 3000, 24));
    const QByteArray good = readFile(m_config);
    const QString folder = m_dir.filePath("config-folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct
    {
        const char *name;
        QString path;
        QByteArray contents; // written unless null
        QString says;
    } cases[] = {
        {"missing", m_dir.filePath("absent.ini"), QByteArray(), "absent.ini does not exist"},
        {"a folder", folder, QByteArray(), "config-folder is a folder, not a file"},
        {"truncated in the key", m_dir.filePath("cut.ini"), good.left(good.indexOf("key=") + 20),
         "Package/key in the program configuration " + m_dir.filePath("cut.ini") +
             " is not 64 hex digits (it has 16 characters)"},
        {"no key", m_dir.filePath("nokey.ini"), CliTesting::simConfig(m_socket),
         "nokey.ini has no Package/key (the image key)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.contents.isNull()) {
            QFile f(c.path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.contents);
        }
        const ToolRun r = CliTesting::runTool(TestPaths::cli(), {"upgrade", package, "--port", sim.pty()},
                                              c.path, m_dir.filePath("data"), 30000);
        EXPECT_EQ(r.status, 5) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("step: configuration")) << r.err.toStdString();
    }
    EXPECT_FALSE(sim.log().contains("request")) << sim.log().toStdString(); // no frame reached the chassis
}

#endif

} // namespace
