// kestrel-cli upgrade: packages written by kestrel-pack, upgraded into the chassis
// simulator, checked through the versions the simulator reports afterwards.
#include "cli/toolrun.h"
#include "cli/upgradecommand.h"
#include "cli/upgradeprogressview.h"
#include "package/ziptestwriter.h"
#include "support/simprocess.h"
#include "support/testimages.h"
#include "support/testpaths.h"
#include "systemcontrol/shared/commontype.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

TEST(UpgradeCommandParts, NamesMapToParts)
{
    struct Case
    {
        const char *text;
        bool ok;
        QList<int> parts;
    };
    const Case cases[] = {
        {"FPGA", true, {CommonType::FPGA}},
        {"fpga, ic1,IC3", true, {CommonType::FPGA, CommonType::IC1, CommonType::IC3}},
        {"MCU,MCU", true, {CommonType::MCU}},
        {"IC4", false, {}},
        {",", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QList<int> parts;
        QString error;
        EXPECT_EQ(UpgradeCommand::parseParts(QString::fromLatin1(c.text), &parts, &error), c.ok);
        if (c.ok)
            EXPECT_EQ(parts, c.parts);
        else
            EXPECT_FALSE(error.isEmpty());
    }
}

// Each update() prints a line only when a part's percentage changes. The bar is 20 characters
// wide, so 50% fills 10 with '#' and 10 with '-'. The part name is padded to five characters, then
// a space, then the bar, then the percentage right-aligned in three characters. Here the repeated
// 50 and finish() add no line, which leaves exactly three.
TEST(UpgradeProgressView, OneLinePerChangeOffTerminal)
{
    QString text;
    QTextStream out(&text);
    UpgradeProgressView view(out, false);
    view.update(CommonType::FPGA, 50);
    view.update(CommonType::FPGA, 50); // repeated value: nothing new
    view.update(CommonType::FPGA, 100);
    view.update(CommonType::IC3, 50);
    view.finish();
    // SkipEmptyParts drops the empty piece after the last newline, and any blank line that
    // finish() may write, so only the printed bars are counted.
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "FPGA  [##########----------]  50%");
    EXPECT_EQ(lines[1], "FPGA  [####################] 100%");
    EXPECT_EQ(lines[2], "IC3   [##########----------]  50%");
}

#if defined(KESTREL_HAS_CLI) && defined(KESTREL_HAS_SIM) && defined(KESTREL_HAS_PACK)

using CliTesting::ToolRun;

struct Image
{
    const char *fileName;
    QByteArray bytes;
};

using TestImages::mcuImage;
using TestImages::versionedImage;

// Each test gets its own temporary folder, adapter socket path and configuration. Both
// kestrel-pack and kestrel-cli read that same configuration, so the packages they make and open
// use the same 64-character key.
class UpgradeCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_socket = m_dir.filePath("adapter.sock");
        m_config = m_dir.filePath("Config.ini");
        QFile f(m_config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(CliTesting::simConfig(m_socket, "key=" + QByteArray(64, 'c') + "\n"));
    }

    // Every run shares the data folder m_dir/data as XDG_DATA_HOME.
    ToolRun run(const QString &program, const QStringList &args, int timeoutMs = 90000)
    {
        return CliTesting::runTool(program, args, m_config, m_dir.filePath("data"), timeoutMs);
    }

    ToolRun cli(const QStringList &args) { return run(TestPaths::cli(), args); }

    // Packs the images with kestrel-pack; zipName empty: the folder layout.
    QString pack(const QList<Image> &images, const QString &zipName = QString())
    {
        // The counter gives every call its own output folder (package1, package2, …), so several
        // packages in one test never overwrite each other.
        const QString out = m_dir.filePath(QStringLiteral("package%1").arg(++m_packages));
        QStringList args{"--out", out, "--version", "PKG-2026.12", "--config", m_config};
        if (!zipName.isEmpty())
            args << "--zip" << zipName;
        for (const Image &image : images) {
            // The scratch file is named after the image's package file name, so a later pack()
            // with the same name overwrites it. That is harmless because kestrel-pack has already
            // read it by then.
            const QString raw = m_dir.filePath(QStringLiteral("raw-%1").arg(image.fileName));
            QFile f(raw);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(image.bytes);
            f.close();
            args << "--image" << QStringLiteral("%1=%2:01-02-03-04").arg(image.fileName, raw);
        }
        const ToolRun r = run(TestPaths::pack(), args, 30000);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        return out;
    }

    QTemporaryDir m_dir;
    QString m_socket;
    QString m_config;
    int m_packages = 0;
};

// All five parts are upgraded through the simulator: the MCU image goes through the bootloader,
// and the others go over the link. The check is then made both by a fresh version query and by the
// flash the simulator dumps.
TEST_F(UpgradeCommandTest, UpgradesAllFivePartsAndTheNextVersionQueryShowsThem)
{
    const QString flash = m_dir.filePath("flash.bin");
    SimProcess sim({"--control", m_socket, "--mcu-version", "V1.0.0", "--fpga-version", "F1.0.0",
                    "--dump-flash", flash});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    // mcuImage() wraps this program for the MCU package file. The bytes compared against the
    // dumped flash are the unwrapped program.
    const QByteArray mcuProgram = versionedImage("I2.0.0", 1000, 9);
    const QString package = pack({{"MCU_A.dat", mcuImage(mcuProgram)},
                                  {"FPGA_A.dat", versionedImage("F2.0.0", 9000, 1)},
                                  {"IC_00.dat", versionedImage("I2.0.0", 3000, 2)},
                                  {"IC_01.dat", versionedImage("I2.0.0", 2048, 3)},
                                  {"IC_02.dat", versionedImage("I2.0.0", 5000, 4)}});

    // With --json, stdout carries the JSON report, while the progress bars stay on stderr, where
    // they are checked below.
    const ToolRun upgrade = cli({"upgrade", package, "--port", sim.pty(), "--json"});
    ASSERT_EQ(upgrade.status, 0) << upgrade.err.toStdString();
    const QJsonObject report = QJsonDocument::fromJson(upgrade.out.toUtf8()).object();
    EXPECT_EQ(report.value("result").toString(), "success");
    const QJsonArray images = report.value("images").toArray();
    // There is one report entry for each image in the package.
    ASSERT_EQ(images.size(), 5);
    // Only the part written through its bootloader is read back.
    for (const QJsonValue &image : images) {
        const QJsonObject entry = image.toObject();
        SCOPED_TRACE(entry.value("part").toString().toStdString());
        if (entry.value("part").toString() == QLatin1String("MCU"))
            EXPECT_EQ(entry.value("verified"), QJsonValue(true));
        else
            EXPECT_TRUE(entry.contains("verified") && entry.value("verified").isNull());
    }
    // arg(part, -5) pads the name on the left-aligned side to five characters, as the progress
    // view does. For example, "MCU" becomes "MCU   [" and "FPGA" becomes "FPGA  [".
    for (const char *part : {"MCU", "FPGA", "IC1", "IC2", "IC3"})
        EXPECT_TRUE(upgrade.err.contains(QStringLiteral("%1 [####################] 100%").arg(part, -5)))
            << part << "\n"
            << upgrade.err.toStdString();

    const ToolRun versions = cli({"versions", "--port", sim.pty()});
    ASSERT_EQ(versions.status, 0) << versions.err.toStdString();
    // The FPGA reports its own version, so the new F2.0.0 appears exactly once.
    EXPECT_EQ(versions.out.count("F2.0.0"), 1) << versions.out.toStdString();
    EXPECT_EQ(versions.out.count("I2.0.0"), 4); // the MCU and the ICs share one answer
    EXPECT_FALSE(versions.out.contains("F1.0.0"));
    QFile written(flash); // the microcontroller's program went in through its bootloader
    // 1000 program bytes take four 256-byte chunks, which is 1024 bytes, so the dump holds the
    // program followed by 24 bytes of 0xFF.
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Written in 256-byte chunks, the last padded with 0xFF.
    EXPECT_EQ(written.readAll(), mcuProgram + QByteArray(24, char(0xFF)));
}

// The package is built as a zip named KESTREL_M620_V3, and the archive path itself is passed
// instead of the package folder. --parts FPGA then writes only the FPGA, even though the archive
// also holds an IC image.
TEST_F(UpgradeCommandTest, AnArchiveGivenDirectlyWithOnlyTheChosenPart)
{
    SimProcess sim({"--control", m_socket, "--mcu-version", "V1.0.0", "--fpga-version", "F1.0.0"});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    const QString folder = pack(
        {{"FPGA_A.dat", versionedImage("F3.0.0", 4000, 5)}, {"IC_00.dat", versionedImage("I3.0.0", 4000, 6)}},
        "KESTREL_M620_V3");
    const ToolRun upgrade = cli(
        {"upgrade", QDir(folder).filePath("KESTREL_M620_V3.zip"), "--port", sim.pty(), "--parts", "FPGA"});
    ASSERT_EQ(upgrade.status, 0) << upgrade.err.toStdString();
    // No progress line for the unchosen IC part appears on stderr.
    EXPECT_FALSE(upgrade.err.contains("IC1 "));

    const ToolRun versions = cli({"versions", "--port", sim.pty()});
    EXPECT_EQ(versions.out.count("F3.0.0"), 1) << versions.out.toStdString();
    // The MCU and the three ICs all still give the simulator's starting answer, which shows the IC
    // image was skipped.
    EXPECT_EQ(versions.out.count("V1.0.0"), 4); // the IC image was not written
}

// The images go in over the link, but the adapter that should restart the board is gone:
// written, restart failed, a status of its own.
TEST_F(UpgradeCommandTest, AFailedRestartAfterTheImagesHasItsOwnOutcome)
{
    SimProcess sim({"--control", m_socket, "--mcu-version", "V1.0.0", "--fpga-version", "F1.0.0"});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    const QString package = pack({{"FPGA_A.dat", versionedImage("F4.0.0", 4000, 7)}});
    // Opened for append here, the file is rewritten whole just below.
    QFile f(m_config);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("[Device]\nadapter=sim:" + QFile::encodeName(m_dir.filePath("gone.sock")) + "\n");
    f.close();
    // The key is read again from the file the package was made with; rewrite it whole.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The rewrite keeps the same 64-character key, so the package made above still opens. It
    // points the adapter at gone.sock, a socket nothing ever creates. The link over the
    // pseudo-terminal still works, so the FPGA image is written in full, and only the adapter's
    // restart fails.
    f.write("[OptLan]\nlanguage=en\n[TimeOut]\ntimeout=2000\n[Package]\nkey=" + QByteArray(64, 'c') +
            "\n[Device]\nportDescriptions=No Such Adapter Description\nports=\nadapter=sim:" +
            QFile::encodeName(m_dir.filePath("gone.sock")) + "\n");
    f.close();

    const ToolRun upgrade = cli({"upgrade", package, "--port", sim.pty(), "--json"});
    // 11 is kept apart from 0 (all done) and from 6 (the failed-transfer status in the tests
    // below), so a caller can tell a written board that needs a power cycle from a failed write.
    EXPECT_EQ(upgrade.status, 11) << upgrade.err.toStdString();
    const QJsonObject report = QJsonDocument::fromJson(upgrade.out.toUtf8()).object();
    EXPECT_EQ(report.value("result").toString(), "written, restart failed");
    EXPECT_TRUE(upgrade.err.contains("power-cycle")) << upgrade.err.toStdString();
    EXPECT_TRUE(upgrade.err.contains(QStringLiteral("FPGA  [####################] 100%")))
        << upgrade.err.toStdString();
}

// A bootloader with read protection takes every write but reads nothing back: the run
// goes on to the restart and ends as written, not verified, with a status of its own.
TEST_F(UpgradeCommandTest, AReadProtectedBootloaderEndsWrittenNotVerified)
{
    const QString flash = m_dir.filePath("flash.bin");
    // --read-protected makes the simulated bootloader accept every write but refuse to read
    // anything back.
    SimProcess sim({"--control", m_socket, "--read-protected", "--dump-flash", flash});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    const QByteArray mcuProgram = versionedImage("M5.0.0", 512, 3);
    const QString package =
        pack({{"MCU_A.dat", mcuImage(mcuProgram)}, {"FPGA_A.dat", versionedImage("F5.0.0", 3000, 4)}});

    const ToolRun upgrade = cli({"upgrade", package, "--port", sim.pty(), "--json"});
    // 12 means the images were written but the MCU could not be verified. The run still went on to
    // the restart.
    EXPECT_EQ(upgrade.status, 12) << upgrade.err.toStdString();
    const QJsonObject report = QJsonDocument::fromJson(upgrade.out.toUtf8()).object();
    EXPECT_EQ(report.value("result").toString(), "written, not verified");
    const QJsonArray images = report.value("images").toArray();
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(images.at(0).toObject().value("part").toString(), "MCU");
    // false means a read-back was tried and refused. The FPGA entry stays null because no part
    // outside the bootloader is ever read back.
    EXPECT_EQ(images.at(0).toObject().value("verified"), QJsonValue(false));
    EXPECT_TRUE(images.at(1).toObject().value("verified").isNull());
    EXPECT_TRUE(upgrade.err.contains("refused to read MCU back (read protection)"))
        << upgrade.err.toStdString();
    EXPECT_TRUE(upgrade.err.contains("(step: verify;")) << upgrade.err.toStdString();
    QFile written(flash);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // 512 bytes fill exactly two 256-byte chunks, so the dump has no 0xFF padding here, unlike the
    // 1000-byte case above.
    EXPECT_EQ(written.readAll(), mcuProgram);
}

// The archive mixes a valid Config.xml entry with entries whose paths lead out of the unpack
// folder through "..". The whole archive must be refused, with nothing extracted.
TEST_F(UpgradeCommandTest, AnArchiveThatClimbsOutOfItsFolderIsRefused)
{
    // Both ways in: the archive inside a package folder, and the archive named directly.
    for (bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "archive named" : "package folder");
        const QString folder = m_dir.filePath(direct ? "direct/pkg" : "infolder/pkg");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString zip = QDir(folder).filePath("EVIL_M620.zip");
        ASSERT_TRUE(ziptest::writeZip(zip, {ziptest::file("EVIL_M620/DATA_M620/Config.xml", "<Config/>"),
                                            ziptest::file("EVIL_M620/../../escaped.txt", "out"),
                                            ziptest::file("../escaped.txt", "out")}));
        // --port /dev/null would by itself be refused with status 2. Status 5 here shows that the
        // package is unpacked and checked before the port is looked at.
        const ToolRun r = cli({"upgrade", direct ? zip : folder, "--port", "/dev/null"});
        EXPECT_EQ(r.status, 5) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("could not be unpacked")) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(QDir(folder).filePath("../escaped.txt")));
        // Even the valid Config.xml entry must not be left behind, so a refused archive leaves no
        // partial unpack beside it.
        EXPECT_FALSE(QFile::exists(QDir(folder).filePath("EVIL_M620/DATA_M620/Config.xml")));
        // "upgrading" never appears, which means the refusal came before any upgrade step began.
        EXPECT_FALSE(r.err.contains("upgrading"));
    }
}

// A failed run names its step and cause on stderr and in the JSON error object, with
// the log's path; the program log is no longer the only place that says what failed.
TEST_F(UpgradeCommandTest, AFailureNamesItsStepAndCause)
{
    // Block 1 of the FPGA image is stored but never acknowledged.
    SimProcess sim({"--control", m_socket, "--drop-ack", "1"});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    const QString package = pack({{"FPGA_A.dat", versionedImage("F4.0.0", 5000, 7)}});
    const ToolRun r = cli({"upgrade", package, "--port", sim.pty(), "--json"});
    // 6 is the status of a transfer that failed partway. The simulator stored block 1 but never
    // acknowledged it.
    EXPECT_EQ(r.status, 6) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("did not acknowledge block 1")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("step: FPGA block 1")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("program log: ")) << r.err.toStdString();
    const QJsonObject report = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(report.value("result").toString(), "failed");
    EXPECT_FALSE(report.value("ok").toBool(true));
    const QJsonObject error = report.value("error").toObject();
    EXPECT_EQ(error.value("code").toInt(), 6);
    // The JSON error object names the same step as stderr, as an exact string.
    EXPECT_EQ(error.value("step").toString(), "FPGA block 1");
    EXPECT_TRUE(error.value("message").toString().contains("block 1"));
    EXPECT_TRUE(error.value("log").toString().endsWith("kestrel-cli"))
        << error.value("log").toString().toStdString();
}

// A negative configured reply limit is not "no limit": the run still ends.
TEST_F(UpgradeCommandTest, ANegativeTimeLimitStillEndsTheRun)
{
    QFile f(m_config);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray config = f.readAll();
    f.close();
    // simConfig() always writes "timeout=2000", so the replacement is sure to find it.
    config.replace("timeout=2000", "timeout=-1");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(config);
    f.close();
    // The MCU's bootloader goes silent after a few bytes: a wait without a limit would
    // never end.
    SimProcess sim({"--control", m_socket, "--mute-after", "4"});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    const QString package = pack({{"MCU_A.dat", mcuImage(versionedImage("I5.0.0", 600, 3))}});
    // The run gets 120 s instead of the default 90 s. If -1 were taken as no limit, the silent
    // bootloader would hold the run until runTool kills it, giving status -1 and failing the check
    // below.
    const ToolRun r =
        run(TestPaths::cli(), {"upgrade", package, "--port", sim.pty(), "--parts", "MCU"}, 120000);
    EXPECT_EQ(r.status, 6) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("step: MCU bootloader")) << r.err.toStdString();
}

// Two bad entry names are each tried both ways in (archive named directly, and package folder).
// The run gets its own working folder and TMPDIR, so a leftover unpack folder or stray file would
// show up in the tree under base.
TEST_F(UpgradeCommandTest, ArchiveEntriesWithBadNamesAreRefusedAndLeaveNothingBehind)
{
    // name holds raw bytes, because the first row's name is deliberately not valid UTF-8. said
    // gives the name as the refusal prints it, with the bad bytes escaped as \xE9.
    const struct
    {
        const char *what;
        QByteArray name;
        const char *said; // what the refusal says about the entry
    } rows[] = {
        {"name not UTF-8", "EVIL_M620/DATA_M620/\xE9t\xE9.dat",
         "entry \"EVIL_M620/DATA_M620/\\xE9t\\xE9.dat\": its name is not UTF-8"},
        {"name \".\"", ".", "entry \".\": the name (\".\" or empty) names no file of its own"},
    };
    // n gives each of the four runs (2 rows × 2 ways) its own folder, bad1 to bad4, so their trees
    // never mix.
    int n = 0;
    for (const auto &row : rows) {
        for (bool direct : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (direct ? ", archive named" : ", package folder"));
            const QString base = m_dir.filePath(QStringLiteral("bad%1").arg(++n));
            const QString folder = base + "/pkg";
            const QString work = base + "/work";
            const QString tmp = base + "/tmp";
            for (const QString &path : {folder, work, tmp})
                ASSERT_TRUE(QDir().mkpath(path));
            const QString zip = QDir(folder).filePath("EVIL_M620.zip");
            // writeRawZip stores row.name as given, which makes it possible to write names that a
            // normal writer would not accept. The valid folders and Config.xml come before the bad
            // entry, so the refusal has to happen after earlier entries could already have been
            // unpacked.
            ASSERT_TRUE(ziptest::writeRawZip(
                zip, {ziptest::folder("EVIL_M620/"), ziptest::folder("EVIL_M620/DATA_M620/"),
                      ziptest::file("EVIL_M620/DATA_M620/Config.xml", "<Config/>"),
                      ziptest::Entry{row.name, "stray", ziptest::Entry::File, {}, -1}}));

            // work becomes the tool's working folder and tmp its TMPDIR, so any extraction into
            // either would show up below.
            const ToolRun r = CliTesting::runTool(TestPaths::cli(),
                                                  {"upgrade", direct ? zip : folder, "--port", "/dev/null"},
                                                  m_config, m_dir.filePath("data"), 30000, work, tmp);
            EXPECT_EQ(r.status, 5) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains("could not be unpacked: " + QString::fromUtf8(row.said)))
                << r.err.toStdString();
            EXPECT_FALSE(r.err.contains("upgrading"));
            // No unpack folder and no stray file: not beside the archive, not in the
            // working folder, not in the temporary folder.
            EXPECT_EQ(ziptest::rawTreeOf(base),
                      (QList<QByteArray>{"pkg", "pkg/EVIL_M620.zip", "tmp", "work"}));
        }
    }
}

// Config.xml names a FileName that climbs out of the package folder. That name alone makes the
// package unusable, and it is refused before anything goes to the simulator.
TEST_F(UpgradeCommandTest, AFileNameOutsideThePackageFolderMakesThePackageUnusable)
{
    const QString folder = m_dir.filePath("climbing/pkg");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The file it points to exists: the name alone refuses it.
    ASSERT_TRUE(ziptest::writeFile(m_dir.filePath("climbing/FPGA_A.dat"), "image"));
    ASSERT_TRUE(ziptest::writeFile(folder + "/Config.xml",
                                   "<Config><FileInfo><FileName>../FPGA_A.dat</FileName><CommandConfig>"
                                   "<Data>01-02-03-04</Data></CommandConfig></FileInfo></Config>"));
    // --verbose makes the simulator log each request, which the last check scans.
    SimProcess sim({"--control", m_socket, "--verbose"});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    const ToolRun r = cli({"upgrade", folder, "--port", sim.pty()});
    EXPECT_EQ(r.status, 5) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("unusable: FileName \"../FPGA_A.dat\"")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("upgrading"));
    EXPECT_FALSE(sim.log().contains("request")) << sim.log().toStdString(); // nothing was sent
}

// Usage mistakes end with status 1, and a missing or malformed package ends with status 5. The
// message is matched as a fragment of stderr.
TEST_F(UpgradeCommandTest, UsageAndPackageErrors)
{
    const QString empty = m_dir.filePath("empty");
    QDir().mkpath(empty);
    struct Case
    {
        QStringList args;
        int status;
        const char *message;
    };
    const Case cases[] = {
        {{"upgrade"}, 1, "name one package"},
        {{"upgrade", empty, "--parts", "IC9"}, 1, "unknown part"},
        {{"upgrade", m_dir.filePath("absent")}, 5, "no package at"},
        {{"upgrade", empty}, 5, "no Config.xml"},
        {{"upgrade", m_config}, 5, "not a package archive"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ToolRun r = cli(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
}

#endif

} // namespace
