// kestrel-cli upgrade's plan and the version check after the restart: the plan printed before
// anything is written, --dry-run, an older part refused unless --allow-older, and a board
// that restarts with its old version (exit status 13).
#include "cli/toolrun.h"
#include "cli/upgradeplanreport.h"
#include "support/simprocess.h"
#include "support/testimages.h"
#include "support/testpaths.h"
#include "systemcontrol/shared/commontype.h"
#include "systemcontrol/upgradeestimate.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Hand-counted: 1000 program bytes are 4 chunks of 268 line bytes plus 9 command bytes at
// 115200 baud, 11 bits a byte (103 ms), 5 ms per chunk and 17 s of fixed waits; the end of
// a run is 3 s + 2.5 s + 1 s + 0.2 s.
TEST(UpgradeEstimate, FromTheLineRateAndTheBlockCount)
{
    // The MCU is written as fewer bytes than its 1256-byte image, while the FPGA's 9000 bytes are
    // all written; 13 is passed as it stands to every estimate here.
    EXPECT_EQ(UpgradeEstimate::writtenBytes(13, CommonType::MCU, 1256), 1000);
    EXPECT_EQ(UpgradeEstimate::writtenBytes(13, CommonType::FPGA, 9000), 9000);
    // Worked through: 4 chunks of 268 bytes plus 9 command bytes make 1081 line bytes, times 11
    // bits at 115200 baud is 103 ms; add 4 chunks at 5 ms (20 ms) and 17000 ms of fixed waits for
    // 17123.
    EXPECT_EQ(UpgradeEstimate::partMs(13, CommonType::MCU, 1256), 17123);
    EXPECT_EQ(UpgradeEstimate::partMs(13, CommonType::FPGA, 9000), 1114);
    // Twice the blocks, about twice the line time; the start's second stays.
    const qint64 two = UpgradeEstimate::partMs(13, CommonType::IC1, 4096) - 1000;
    const qint64 four = UpgradeEstimate::partMs(13, CommonType::IC1, 8192) - 1000;
    // Once the fixed 1000 ms start is taken off, doubling the blocks must double the rest to
    // within 1 ms, so the estimate grows linearly in the bytes and blocks.
    EXPECT_NEAR(double(four), 2.0 * double(two), 1.0);
    // 4096 bytes take about 39 ms on the line alone, so the per-block wait must lift the total
    // past 40 ms.
    EXPECT_GT(two, 40); // 4096 bytes at 104857.6 bytes a second, 5 ms a block
    // Worked through: 3000 + 2500 + 1000 + 200 ms of waits at the end of a run.
    EXPECT_EQ(UpgradeEstimate::restartMs(), 6700);
}

// Each row holds the part, installed and package versions, bytes, milliseconds and the older flag.
// An empty version prints as unknown, and -1 bytes and time print as unreadable and ?.
TEST(UpgradePlanReport, OneLinePerPartWithItsMarks)
{
    QList<UpgradePlanReport::Row> rows;
    rows.append({CommonType::MCU, "V1.2.10", "V1.2.9", 1000, 17123, true});
    rows.append({CommonType::FPGA, "", "V2.0.0", 9000, 1114, false});
    rows.append({CommonType::IC1, "V1.0.0", "", -1, -1, false});
    // The total is 17123 + 1114 + 6700 = 24937 ms, shown as about 25 s; the unreadable row's -1
    // adds nothing to it.
    EXPECT_EQ(UpgradePlanReport::text("/dev/pts/7", rows, 6700),
              "plan for /dev/pts/7 (estimated from the line rate and the number of blocks):\n"
              "  part   installed         package           size            time\n"
              "  MCU    V1.2.10           V1.2.9            1000 bytes      about 17 s  older\n"
              "  FPGA   unknown           V2.0.0            9000 bytes      about 1 s\n"
              "  IC1    V1.0.0            unknown           unreadable      ?           restart not checked "
              "(no version in the package)\n"
              "  total about 25 s, with the equipment's restart and the version check\n");
    // Only the MCU row has its older flag set, so it alone is listed.
    EXPECT_EQ(UpgradePlanReport::olderParts(rows), QStringList{"MCU"});
    EXPECT_EQ(UpgradePlanReport::olderText(rows), "MCU (V1.2.9 below the installed V1.2.10)");
    const QJsonArray json = UpgradePlanReport::json(rows);
    ASSERT_EQ(json.size(), 3);
    EXPECT_EQ(json.at(0).toObject().value("older").toBool(), true);
    // An empty version becomes a JSON null rather than the word unknown used in the text.
    EXPECT_TRUE(json.at(1).toObject().value("installed").isNull());
    // Milliseconds become seconds here: 1114 ms is 1.114.
    EXPECT_EQ(json.at(1).toObject().value("estimatedSeconds").toDouble(), 1.114);
    // A part with no version in the package cannot be checked after the restart.
    EXPECT_EQ(json.at(2).toObject().value("versionCheck").toString(), "not checked");
    EXPECT_TRUE(json.at(2).toObject().value("package").isNull());
    EXPECT_TRUE(json.at(2).toObject().value("bytes").isNull());
}

#if defined(KESTREL_HAS_CLI) && defined(KESTREL_HAS_SIM) && defined(KESTREL_HAS_PACK)

using CliTesting::ToolRun;
using TestImages::versionedImage;

// Each test gets its own temporary folder holding the simulator's control socket, a program
// configuration and the tools' data folder.
class UpgradePlanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_socket = m_dir.filePath("adapter.sock");
        m_config = m_dir.filePath("Config.ini");
        QFile f(m_config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The configuration points the tool at the simulator's socket and carries a 64-character
        // key line.
        f.write(CliTesting::simConfig(m_socket, "key=" + QByteArray(64, 'c') + "\n"));
    }

    ToolRun cli(const QStringList &args)
    {
        // The data folder sits inside the temporary folder, so no run reads or leaves state
        // outside it.
        return CliTesting::runTool(TestPaths::cli(), args, m_config, m_dir.filePath("data"));
    }

    // A package folder of the images (file name, bytes, version; "" names none).
    QString pack(const QList<std::tuple<QString, QByteArray, QString>> &images)
    {
        // The counter gives each call a fresh folder (package1, package2, ...), so two packages in
        // one test never overwrite each other.
        const QString out = m_dir.filePath(QStringLiteral("package%1").arg(++m_packages));
        QStringList args{"--out", out, "--version", "PKG-2026.12", "--config", m_config};
        for (const auto &[name, bytes, version] : images) {
            const QString raw = m_dir.filePath("raw-" + name);
            QFile f(raw);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
            f.close();
            args << "--image" << QStringLiteral("%1=%2:01-02-03-04").arg(name, raw);
            // Leaving out --image-version is how a test builds a package whose part has no
            // version.
            if (!version.isEmpty())
                args << "--image-version" << name + "=" + version;
        }
        const ToolRun r =
            CliTesting::runTool(TestPaths::pack(), args, m_config, m_dir.filePath("data"), 30000);
        // This uses EXPECT rather than ASSERT because gtest's ASSERT macros can only return from a
        // void function, and this one returns the folder.
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        return out;
    }

    // With --json the report goes to stdout, while the plan text and messages stay on stderr.
    static QJsonObject json(const ToolRun &run) { return QJsonDocument::fromJson(run.out.toUtf8()).object(); }

    QTemporaryDir m_dir;
    QString m_socket;
    QString m_config;
    int m_packages = 0;
};

// The plan names every part with both versions, its size and time; --dry-run stops there:
// exit 0 although a part is older, and the board hears no transfer and no adapter step.
TEST_F(UpgradePlanTest, DryRunPrintsThePlanAndWritesNothing)
{
    // The installed MCU V1.0.10 against the package's V1.0.9 makes the MCU older. A plain string
    // comparison would rank V1.0.9 higher, so this also checks that the numbers are compared.
    SimProcess sim({"--control", m_socket, "--mcu-version", "V1.0.10", "--fpga-version", "V1.0.0"});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    const QString package =
        pack({{"MCU_A.dat", TestImages::mcuImage(versionedImage("V1.0.9", 1000, 1)), "V1.0.9"},
              {"FPGA_A.dat", versionedImage("V2.0.0", 9000, 2), "V2.0.0"},
              {"IC_00.dat", versionedImage("V1.0.10", 3000, 3), ""}});
    // Even though a part is older, the dry run must end with status 0 and no --allow-older.
    const ToolRun dry = cli({"upgrade", package, "--port", sim.pty(), "--dry-run", "--json"});
    ASSERT_EQ(dry.status, 0) << dry.err.toStdString();
    EXPECT_TRUE(
        dry.err.contains("  MCU    V1.0.10           V1.0.9            1000 bytes      about 17 s  older\n"))
        << dry.err.toStdString();
    EXPECT_TRUE(dry.err.contains("  FPGA   V1.0.0            V2.0.0            9000 bytes      about 1 s\n"));
    EXPECT_TRUE(dry.err.contains("  IC1    V1.0.10           unknown           3000 bytes      about 1 s   "
                                 "restart not checked (no version in the package)\n"));
    EXPECT_TRUE(
        dry.err.contains("older in the package: MCU (V1.0.9 below the installed V1.0.10); the upgrade "
                         "would need --allow-older"));
    EXPECT_TRUE(dry.err.contains("dry run: nothing was written"));

    const QJsonObject report = json(dry);
    EXPECT_EQ(report.value("result").toString(), "dry run");
    const QJsonArray plan = report.value("plan").toArray();
    ASSERT_EQ(plan.size(), 3);
    EXPECT_EQ(plan.at(0).toObject().value("part").toString(), "MCU");
    EXPECT_EQ(plan.at(0).toObject().value("installed").toString(), "V1.0.10");
    EXPECT_EQ(plan.at(0).toObject().value("package").toString(), "V1.0.9");
    EXPECT_EQ(plan.at(0).toObject().value("bytes").toInt(), 1000);
    EXPECT_TRUE(plan.at(0).toObject().value("older").toBool());
    EXPECT_EQ(plan.at(1).toObject().value("estimatedSeconds").toDouble(), 1.114);
    EXPECT_EQ(plan.at(2).toObject().value("versionCheck").toString(), "not checked");

    const QString log = sim.log();
    // Neither a transfer nor an adapter mode switch may reach the simulator during a dry run.
    EXPECT_FALSE(log.contains("transfer started")) << log.toStdString();
    EXPECT_FALSE(log.contains("board now in mode")) << log.toStdString();
    const ToolRun versions = cli({"versions", "--port", sim.pty()});
    // The versions the board reports are unchanged after the dry run.
    EXPECT_EQ(versions.out.count("V1.0.10"), 4) << versions.out.toStdString();
}

// An older part: refused before anything is sent, naming it and the option; with
// --allow-older it is written, and the board restarted with it passes the check.
TEST_F(UpgradePlanTest, AnOlderPartNeedsAllowOlder)
{
    // The installed FPGA V3.0.0 is above the package's V2.0.0, so the upgrade is refused with
    // status 5.
    SimProcess sim({"--control", m_socket, "--mcu-version", "V1.0.0", "--fpga-version", "V3.0.0"});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    const QString package = pack({{"FPGA_A.dat", versionedImage("V2.0.0", 3000, 4), "V2.0.0"}});

    const ToolRun refused = cli({"upgrade", package, "--port", sim.pty(), "--json"});
    EXPECT_EQ(refused.status, 5) << refused.err.toStdString();
    EXPECT_TRUE(
        refused.err.contains("the package holds an older version for FPGA (V2.0.0 below the installed "
                             "V3.0.0); nothing was written (use --allow-older to write it anyway)"))
        << refused.err.toStdString();
    const QJsonObject error = json(refused);
    EXPECT_EQ(error.value("result").toString(), "refused");
    EXPECT_EQ(error.value("error").toObject().value("code").toInt(), 5);
    EXPECT_EQ(error.value("plan").toArray().size(), 1);
    // The refusal comes before any transfer starts.
    EXPECT_FALSE(sim.log().contains("transfer started"));

    // The same package is reused; only --allow-older differs from the refused run.
    const ToolRun allowed = cli({"upgrade", package, "--port", sim.pty(), "--allow-older", "--json"});
    ASSERT_EQ(allowed.status, 0) << allowed.err.toStdString();
    EXPECT_EQ(json(allowed).value("result").toString(), "success");
    EXPECT_TRUE(allowed.err.contains("writing older versions, as --allow-older asks: FPGA"));
    const ToolRun versions = cli({"versions", "--port", sim.pty()});
    // After the allowed run, the FPGA reports the package's V2.0.0.
    EXPECT_EQ(versions.out.count("V2.0.0"), 1) << versions.out.toStdString();
}

// Every byte arrives, the board restarts, but it reports its old version: exit 13, the
// result and the error name the part and both versions.
TEST_F(UpgradePlanTest, ARestartWithTheOldVersionIsExit13)
{
    // --keep-old-version makes the simulator report its old version after the restart, while
    // --dump-images stores each image it receives.
    SimProcess sim({"--control", m_socket, "--mcu-version", "V1.0.0", "--fpga-version", "V1.0.0",
                    "--keep-old-version", "--dump-images", m_dir.filePath("images")});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    const QByteArray image = versionedImage("V2.0.0", 3000, 5);
    const QString package = pack({{"FPGA_A.dat", image, "V2.0.0"}});
    const ToolRun run = cli({"upgrade", package, "--port", sim.pty(), "--json"});
    EXPECT_EQ(run.status, 13) << run.err.toStdString();
    const QJsonObject report = json(run);
    EXPECT_EQ(report.value("result").toString(), "restarted with wrong version");
    const QJsonObject error = report.value("error").toObject();
    EXPECT_EQ(error.value("code").toInt(), 13);
    EXPECT_EQ(error.value("step").toString(), "FPGA version check");
    EXPECT_EQ(error.value("message").toString(),
              "FPGA: the board restarted with V1.0.0 instead of V2.0.0 (the images were written and the "
              "board restarted)");
    // The package gave the FPGA a version, so the check ran and failed.
    EXPECT_EQ(report.value("plan").toArray().at(0).toObject().value("versionCheck").toString(), "checked");
    QFile stored(QDir(m_dir.filePath("images")).filePath("target1-index0.bin"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // The stored image matches the packed one byte for byte. Every byte arrived, so status 13
    // comes from the version check and not from the transfer.
    EXPECT_EQ(stored.readAll(), image);
}

#endif

} // namespace
