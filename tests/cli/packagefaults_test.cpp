// kestrel-cli upgrade with packages that must not surprise: a full disk while unpacking,
// leftovers of a killed run, descriptions and images that cannot be used, two images for
// one part, two packages in one folder. Each is refused (or named) before anything goes
// to the chassis.
#include "cli/toolrun.h"
#include "package/ziptestwriter.h"
#include "support/simprocess.h"
#include "support/testimages.h"
#include "support/testpaths.h"
#include "support/tmpfsmount.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sys/stat.h>

#if defined(KESTREL_HAS_CLI) && defined(KESTREL_HAS_SIM) && defined(KESTREL_HAS_PACK)

namespace {

using CliTesting::ToolRun;

const char kDescription[] =
    "<Config><FileInfo><FileName>FPGA_A.dat</FileName><CommandConfig><Data>01-02-03-04"
    "</Data></CommandConfig></FileInfo></Config>";

class PackageFaultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_socket = m_dir.filePath("adapter.sock");
        m_config = m_dir.filePath("Config.ini");
        ASSERT_TRUE(ziptest::writeFile(m_config,
                                       CliTesting::simConfig(m_socket, "key=" + QByteArray(64, 'e') + "\n")));
        for (const char *name : {"work", "tmp"})
            ASSERT_TRUE(QDir().mkpath(m_dir.filePath(name)));
    }

    ToolRun cli(const QStringList &args, const QString &tmp = QString())
    {
        return CliTesting::runTool(TestPaths::cli(), args, m_config, m_dir.filePath("data"), 60000,
                                   m_dir.filePath("work"), tmp.isEmpty() ? m_dir.filePath("tmp") : tmp);
    }

    // A package archive made by kestrel-pack with one FPGA image.
    QString packZip(const QString &out, const QString &name)
    {
        const QString raw = m_dir.filePath("fpga.bin");
        EXPECT_TRUE(ziptest::writeFile(raw, TestImages::versionedImage("F7.0.0", 3000, 3)));
        const ToolRun r = CliTesting::runTool(TestPaths::pack(),
                                              {"--out", out, "--zip", name, "--version", "PKG-7", "--config",
                                               m_config, "--image", "FPGA_A.dat=" + raw + ":01-02-03-04"},
                                              m_config, m_dir.filePath("packdata"), 30000);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        return QDir(out).filePath(name + ".zip");
    }

    QTemporaryDir m_dir;
    QString m_socket;
    QString m_config;
};

// An archive whose contents do not fit the file system: "no space left" with the mount
// point, exit 5, the partial tree gone, nothing sent to the simulator. Both ways in: the
// archive in a package folder on the full file system, and an archive named directly
// while the temporary folder is the full one.
TEST_F(PackageFaultsTest, AFullDiskWhileUnpackingIsNoticedAndLeavesNothing)
{
    const QString small = m_dir.filePath("small");
    TmpfsMount mount(small, 256 * 1024);
    if (!mount.mounted())
        GTEST_SKIP() << mount.why().toStdString();
    SimProcess sim({"--control", m_socket, "--verbose"});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    const QList<ziptest::Entry> entries = {
        ziptest::folder("BIG_M620/"), ziptest::folder("BIG_M620/DATA_M620/"),
        ziptest::file("BIG_M620/DATA_M620/Config.xml", kDescription),
        ziptest::file("BIG_M620/DATA_M620/FPGA_A.dat", QByteArray(2 * 1024 * 1024, '\0'))};

    // In the package folder, on the small file system.
    const QString folder = small + "/pkg";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(ziptest::writeZip(folder + "/BIG_M620.zip", entries));
    ToolRun r = cli({"upgrade", folder, "--port", sim.pty()});
    EXPECT_EQ(r.status, 5) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("could not be unpacked: no space left on " + small + " ("))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("(step: package; program log: ")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("lists no image"));
    EXPECT_EQ(ziptest::treeOf(small), (QStringList{"pkg", "pkg/BIG_M620.zip"}));

    // Named directly, unpacked into a temporary folder on the small file system.
    const QString tmp = small + "/tmp";
    ASSERT_TRUE(QDir().mkpath(tmp));
    const QString zip = m_dir.filePath("BIG_M620.zip");
    ASSERT_TRUE(ziptest::writeZip(zip, entries));
    r = cli({"upgrade", zip, "--port", sim.pty()}, tmp);
    EXPECT_EQ(r.status, 5) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("could not be unpacked: no space left on " + small + " ("))
        << r.err.toStdString();
    EXPECT_EQ(ziptest::treeOf(tmp), QStringList());
    EXPECT_FALSE(r.err.contains("upgrading"));
    EXPECT_FALSE(sim.log().contains("request")) << sim.log().toStdString();
}

// The unpacked package a killed run left in the temporary folder goes with the next
// run that unpacks there; one whose owner still runs stays.
TEST_F(PackageFaultsTest, LeftoversOfAKilledRunGoWithTheNextRun)
{
    QProcess ended;
    ended.start("sleep", {"0.1"});
    ASSERT_TRUE(ended.waitForStarted(10000));
    const qint64 endedId = ended.processId();
    ASSERT_TRUE(ended.waitForFinished(10000));
    QProcess living;
    living.start("sleep", {"30"});
    ASSERT_TRUE(living.waitForStarted(10000));
    const QString tmp = m_dir.filePath("tmp");
    const QString stale = QDir(tmp).filePath(QStringLiteral("kestrel-package-%1-AbCdEf").arg(endedId));
    const QString live =
        QDir(tmp).filePath(QStringLiteral("kestrel-package-%1-AbCdEf").arg(living.processId()));
    for (const QString &folder : {stale, live})
        ASSERT_TRUE(ziptest::writeFile(folder + "/OLD_M620/DATA_M620/FPGA_A.dat", QByteArray(4096, 'x')));
    // The run itself is refused (an empty description); the leftover goes anyway.
    const QString zip = m_dir.filePath("pkg/NEW_M620.zip");
    QDir().mkpath(m_dir.filePath("pkg"));
    ASSERT_TRUE(ziptest::writeZip(zip, {ziptest::file("NEW_M620/DATA_M620/Config.xml", "")}));

    const ToolRun r = cli({"upgrade", zip, "--port", "/dev/null"});

    EXPECT_EQ(r.status, 5) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("is unusable: Config.xml is empty; nothing was sent")) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(live + "/OLD_M620/DATA_M620/FPGA_A.dat"));
    EXPECT_EQ(QDir(tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(live).fileName()});
    living.kill();
    living.waitForFinished();
}

// A package folder whose description or image cannot be used is refused with what is
// wrong, at once (a FIFO or /dev/zero would otherwise hang the run), and nothing is sent.
TEST_F(PackageFaultsTest, UnusableDescriptionsAndImagesSayWhatIsWrong)
{
    SimProcess sim({"--control", m_socket, "--verbose"});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    const QString outsideImage = m_dir.filePath("outside/FPGA_A.dat");
    ASSERT_TRUE(ziptest::writeFile(outsideImage, QByteArray(100, 'o')));
    const QString outsideConfig = m_dir.filePath("outside/Config.xml");
    ASSERT_TRUE(ziptest::writeFile(outsideConfig, kDescription));
    auto fifo = [](const QString &path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; };
    const struct
    {
        const char *what;
        QByteArray config; // empty: made by make
        std::function<bool(const QString &)> make;
        QString message;
    } rows[] = {
        {"empty Config.xml", "", nullptr, "unusable: Config.xml is empty"},
        {"Config.xml not XML", "<Config>\n<FileInfo>\n</Config>", nullptr,
         "unusable: Config.xml is not well-formed XML: "},
        {"Config.xml a link outside", QByteArray(),
         [&](const QString &dir) { return QFile::link(outsideConfig, dir + "/Config.xml"); },
         "unusable: Config.xml is a link to " + outsideConfig + "; links are not read"},
        {"Config.xml a FIFO", QByteArray(), [&](const QString &dir) { return fifo(dir + "/Config.xml"); },
         "unusable: Config.xml is a FIFO, not a regular file"},
        {"image a link outside", kDescription,
         [&](const QString &dir) { return QFile::link(outsideImage, dir + "/FPGA_A.dat"); },
         "unusable: the image FPGA_A.dat is a link to " + outsideImage + "; links are not read"},
        {"image a link to /dev/zero", kDescription,
         [](const QString &dir) { return QFile::link("/dev/zero", dir + "/FPGA_A.dat"); },
         "unusable: the image FPGA_A.dat is a link to /dev/zero; links are not read"},
        {"image a FIFO", kDescription, [&](const QString &dir) { return fifo(dir + "/FPGA_A.dat"); },
         "unusable: the image FPGA_A.dat is a FIFO, not a regular file"},
        {"two images for one part",
         "<Config><FileInfo><FileName>FPGA_A.dat</FileName><CommandConfig><Data>01020304</Data></"
         "CommandConfig>"
         "</FileInfo><FileInfo><FileName>FPGA_B.dat</FileName><CommandConfig><Data>01020305</Data>"
         "</CommandConfig></FileInfo></Config>",
         nullptr,
         "unusable: 2 images for FPGA: FPGA_A.dat and FPGA_B.dat; a package holds one image per part"},
    };
    int n = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const QString folder = m_dir.filePath(QStringLiteral("pkg%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(folder));
        if (!row.config.isNull() || !row.make) {
            ASSERT_TRUE(ziptest::writeFile(folder + "/Config.xml", row.config));
        }
        if (row.make) {
            ASSERT_TRUE(row.make(folder));
        }
        const ToolRun r = cli({"upgrade", folder, "--port", sim.pty()});
        EXPECT_EQ(r.status, 5) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(row.message)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("nothing was sent to the chassis")) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("lists no image")) << r.err.toStdString();
    }
    EXPECT_FALSE(sim.log().contains("request")) << sim.log().toStdString();
}

// Two package archives in one folder: the one used and the one passed over are named.
TEST_F(PackageFaultsTest, TwoPackagesInOneFolderAreNamed)
{
    SimProcess sim({"--control", m_socket});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    const QString folder = m_dir.filePath("two");
    packZip(folder, "A_M620");
    const QString second = packZip(m_dir.filePath("other"), "B_M620");
    ASSERT_TRUE(QFile::copy(second, folder + "/B_M620.zip"));

    const ToolRun r = cli({"upgrade", folder, "--port", sim.pty()});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("kestrel-cli upgrade: warning: " + folder +
                               " holds more than one package; using " + folder + "/A_M620.zip, ignoring " +
                               folder + "/B_M620.zip\n"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("upgrading 1 part(s)")) << r.err.toStdString();

    // A plain Config.xml beside an archive is used; the archive is named as passed over.
    const QString plain = m_dir.filePath("plain");
    ASSERT_TRUE(ziptest::writeFile(plain + "/Config.xml", ""));
    ASSERT_TRUE(QFile::copy(second, plain + "/B_M620.zip"));
    const ToolRun p = cli({"upgrade", plain, "--port", "/dev/null"});
    EXPECT_EQ(p.status, 5) << p.err.toStdString();
    EXPECT_TRUE(p.err.contains("holds more than one package; using " + plain + "/Config.xml, ignoring " +
                               plain + "/B_M620.zip"))
        << p.err.toStdString();
}

} // namespace

#endif
