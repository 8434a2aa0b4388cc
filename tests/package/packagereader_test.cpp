// Reading "Config.xml" of an upgrade package from hand-written fixtures.
#include "datamodel/cardcatalogue.h"
#include "package/packageentry.h"
#include "package/packagereader.h"
#include "package/upgradeitembuilder.h"
#include "package/ziptestwriter.h"
#include "support/messagecapture.h"
#include "support/testpaths.h"
#include "systemcontrol/shared/commontype.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString fixture(const char *name)
{
    return (TestPaths::testDataDir() + QStringLiteral("/package/data/")) + QLatin1String(name);
}

struct ReadRow
{
    const char *file;
    QMap<QString, QString> files;
    const char *version;  // what a previous "PREVIOUS" version turns into
    const char *moduleId; // what a previous "OLD-ID" turns into
};

class PackageReaderRows : public ::testing::TestWithParam<ReadRow>
{
};

TEST_P(PackageReaderRows, ReadsMapVersionAndModule)
{
    const ReadRow &row = GetParam();
    PackageDescription description;
    description.packageVersion = QStringLiteral("PREVIOUS");
    description.moduleId = QStringLiteral("OLD-ID");
    description.files.insert(QStringLiteral("STALE.dat"), QStringLiteral("00000000"));

    const QMap<QString, QString> map = PackageReader::readPackageDescription(fixture(row.file), description);

    EXPECT_EQ(map, row.files);
    EXPECT_EQ(description.files, row.files);
    EXPECT_EQ(description.packageVersion, QString::fromUtf8(row.version));
    EXPECT_EQ(description.moduleId, QString::fromUtf8(row.moduleId));
    EXPECT_EQ(description.descriptionPath, fixture(row.file));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, PackageReaderRows,
    ::testing::Values(
        // "0" data skipped, dashes removed, only the first non-"0" data counts; other
        // elements ignored; version and module identifier read.
        ReadRow{"config_basic.xml",
                {{QStringLiteral("MCU_A.dat"), QStringLiteral("12345678")},
                 {QStringLiteral("FPGA_A.dat"), QStringLiteral("ABCDEF01")}},
                "V2.1.0 2024-05-01",
                "VK4800-01"},
        // CommandConfig before FileName, all-"0" data and a file name left over from an
        // earlier FileInfo give nothing; a later CommandConfig of the same FileInfo may.
        ReadRow{"config_order.xml",
                {{QStringLiteral("IC_00.dat"), QStringLiteral("00112233")}},
                "PREVIOUS",
                "OLD-ID"},
        // A repeated file name keeps the last code; a FileInfo nested deeper is not read;
        // a wrong CmdName ends its CommandConfig, a Data before the right one is ignored.
        ReadRow{"config_repeat.xml",
                {{QStringLiteral("IC_01.dat"), QStringLiteral("22222222")}},
                "V3.0.1",
                "M620-A"},
        // A wrong CmdName first stops the look even when the right one follows; every dash
        // goes, whatever the grouping; file names are kept as written.
        ReadRow{"config_wrongversion.xml",
                {{QStringLiteral("mcu_a.dat"), QStringLiteral("ABCDEFGH")}},
                "PREVIOUS",
                "OLD-ID"},
        // Not well-formed: empty map, nothing else changes.
        ReadRow{"config_malformed.xml", {}, "PREVIOUS", "OLD-ID"}));

TEST(PackageReaderTest, AFileNameThatIsNotAPlainNameMakesThePackageUnusable)
{
    PackageDescription description;
    MessageCapture capture;
    // The good entry before it is not offered either.
    EXPECT_TRUE(PackageReader::readPackageDescription(fixture("config_climbing.xml"), description).isEmpty());
    EXPECT_TRUE(description.files.isEmpty());
    EXPECT_TRUE(description.refusal.contains(QStringLiteral("\"../outside/FPGA_A.dat\"")))
        << description.refusal.toStdString();
    EXPECT_EQ(capture.messages().filter(QStringLiteral("package unusable")).size(), 1);

    // The next package read starts afresh.
    EXPECT_FALSE(PackageReader::readPackageDescription(fixture("config_basic.xml"), description).isEmpty());
    EXPECT_TRUE(description.refusal.isEmpty());
}

TEST(PackageReaderTest, OnlyPlainNamesAreFileNames)
{
    const struct
    {
        const char *name;
        bool plain;
    } rows[] = {
        {"MCU_A.dat", true},
        {"mcu a (2).dat", true},
        {"..dat", true},
        {"Überblick.dat", true},
        {"../MCU_A.dat", false},
        {"..", false},
        {".", false},
        {"sub/MCU_A.dat", false},
        {"sub\\MCU_A.dat", false},
        {"/abs/MCU_A.dat", false},
        {"C:MCU_A.dat", false},
        {"MCU_A.dat/", false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(PackageReader::refusalOfFileName(QString::fromUtf8(row.name)).isEmpty(), row.plain)
            << row.name;
}

TEST(PackageReaderTest, DescriptionFolderIsTheAbsoluteFolderOfTheFile)
{
    PackageDescription description;
    PackageReader::readPackageDescription(fixture("config_basic.xml"), description);
    EXPECT_EQ(description.descriptionFolder,
              QDir::toNativeSeparators(QFileInfo(fixture("config_basic.xml")).absolutePath()));
}

TEST(PackageReaderTest, MissingFileIsLoggedAndGivesAnEmptyMap)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Config.xml"));
    PackageDescription description;
    description.descriptionFolder = QStringLiteral("/stale");
    description.packageVersion = QStringLiteral("KEEP");
    MessageCapture capture;

    EXPECT_TRUE(PackageReader::readPackageDescription(path, description).isEmpty());

    EXPECT_TRUE(capture.messages().contains(path + QStringLiteral(" 打开失败")))
        << capture.messages().join('\n').toStdString();
    EXPECT_TRUE(description.descriptionFolder.isEmpty());
    EXPECT_EQ(description.packageVersion, QStringLiteral("KEEP"));
}

// A "Config.xml" that is there but cannot be used says what is wrong with it, at once:
// never "no image", never a hang on a FIFO or an endless file.
class UnusableDescription : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString config() const { return m_dir.filePath(QStringLiteral("Config.xml")); }
    void write(const QByteArray &content) const
    {
        QFile f(config());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QString refusal() const
    {
        PackageDescription description;
        description.packageVersion = QStringLiteral("KEEP");
        EXPECT_TRUE(PackageReader::readPackageDescription(config(), description).isEmpty());
        EXPECT_TRUE(description.files.isEmpty());
        EXPECT_EQ(description.packageVersion, QStringLiteral("KEEP"));
        return description.refusal;
    }

    QTemporaryDir m_dir;
};

TEST_F(UnusableDescription, EmptyOrNotXmlNamesTheFault)
{
    const struct
    {
        QByteArray content;
        const char *refusal;
        const char *where; // the place of a parse error
    } rows[] = {
        {"", "Config.xml is empty", ""},
        {" \n\t\n", "Config.xml is empty", ""},
        {"<Config>\n<FileInfo>\n<FileName>FPGA_A.dat</FileInfo>\n</Config>\n",
         "Config.xml is not well-formed XML: ", " at line 3, column "},
        {"FPGA_A.dat 01020304\n", "Config.xml is not well-formed XML: ", " at line 1, column "},
        {QByteArray(PackageReader::MaxDescriptionBytes + 1, ' '),
         "Config.xml holds 1048577 bytes, more than the 1048576 it may hold", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.refusal);
        write(row.content);
        const QString said = refusal();
        EXPECT_TRUE(said.startsWith(QString::fromUtf8(row.refusal))) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromUtf8(row.where))) << said.toStdString();
    }
}

TEST_F(UnusableDescription, OnlyARegularFileIsRead)
{
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath("Config.xml");
    ASSERT_TRUE(QFile::copy(fixture("config_basic.xml"), outside));
    const struct
    {
        const char *what;
        std::function<bool(const QString &)> make;
        QString refusal;
    } rows[] = {
        {"a link to a good description outside the folder",
         [&](const QString &path) { return QFile::link(outside, path); },
         "Config.xml is a link to " + outside + "; links are not read"},
        {"a link to /dev/zero", [](const QString &path) { return QFile::link("/dev/zero", path); },
         "Config.xml is a link to /dev/zero; links are not read"},
        {"a FIFO",
         [](const QString &path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
         "Config.xml is a FIFO, not a regular file"},
        {"a folder", [](const QString &path) { return QDir().mkdir(path); },
         "Config.xml is a folder, not a regular file"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        QFile::remove(config());
        QDir(config()).removeRecursively();
        ASSERT_TRUE(row.make(config()));
        EXPECT_EQ(refusal(), row.refusal);
    }
}

TEST_F(UnusableDescription, AnUnreadableFileSaysWhy)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads a file of mode 000";
    write("<Config/>");
    ASSERT_TRUE(QFile::setPermissions(config(), QFileDevice::Permissions()));
    EXPECT_EQ(refusal(), "Config.xml cannot be read: Permission denied");
}

// The images the package lists are looked at before anything else: a link, a FIFO or
// a device is refused without reading it, and so is a file of another size than stated.
TEST_F(UnusableDescription, ImagesMustBeRegularFilesOfTheStatedSize)
{
    write("<Config><FileInfo><FileName>FPGA_A.dat</FileName><CommandConfig><Data>01-02-03-04</Data>"
          "</CommandConfig><Size>16</Size></FileInfo></Config>");
    const QString image = m_dir.filePath("FPGA_A.dat");
    QTemporaryDir elsewhere;
    ASSERT_TRUE(ziptest::writeFile(elsewhere.filePath("FPGA_A.dat"), QByteArray(16, 'f')));
    const struct
    {
        const char *what;
        std::function<bool()> make;
        QString refusal;
    } rows[] = {
        {"a link outside the folder", [&] { return QFile::link(elsewhere.filePath("FPGA_A.dat"), image); },
         "the image FPGA_A.dat is a link to " + elsewhere.filePath("FPGA_A.dat") + "; links are not read"},
        {"a link to /dev/zero", [&] { return QFile::link("/dev/zero", image); },
         "the image FPGA_A.dat is a link to /dev/zero; links are not read"},
        {"a FIFO", [&] { return ::mkfifo(QFile::encodeName(image).constData(), 0600) == 0; },
         "the image FPGA_A.dat is a FIFO, not a regular file"},
        {"larger than stated", [&] { return ziptest::writeFile(image, QByteArray(17, 'f')); },
         "the image FPGA_A.dat holds 17 bytes, but Config.xml states 16"},
        {"smaller than stated", [&] { return ziptest::writeFile(image, QByteArray(15, 'f')); },
         "the image FPGA_A.dat holds 15 bytes, but Config.xml states 16"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        QFile::remove(image);
        ASSERT_TRUE(row.make());
        EXPECT_EQ(refusal(), row.refusal);
    }
    // The stated size, a regular file: accepted.
    QFile::remove(image);
    ASSERT_TRUE(ziptest::writeFile(image, QByteArray(16, 'f')));
    PackageDescription description;
    EXPECT_EQ(PackageReader::readPackageDescription(config(), description).size(), 1)
        << description.refusal.toStdString();
    EXPECT_EQ(description.sizes.value("FPGA_A.dat"), 16);
}

TEST_F(UnusableDescription, TwoImagesForOnePartAreRefusedNamingBoth)
{
    const struct
    {
        QStringList names;
        const char *refusal;
    } rows[] = {
        {{"FPGA_A.dat", "FPGA_B.dat"},
         "2 images for FPGA: FPGA_A.dat and FPGA_B.dat; a package holds one image per part"},
        // The part is the first of MCU, FPGA, IC_00.. the name holds.
        {{"MCU_A.dat", "FPGA_A.dat", "MCU_FPGA.dat", "IC_00.dat"},
         "2 images for MCU: MCU_A.dat and MCU_FPGA.dat; a package holds one image per part"},
        {{"IC_01.dat", "x_IC_01.dat", "IC_01_new.dat"},
         "3 images for IC2: IC_01.dat, IC_01_new.dat and x_IC_01.dat; a package holds one image per part"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.refusal);
        QByteArray xml = "<Config>";
        for (const QString &name : row.names)
            xml += "<FileInfo><FileName>" + name.toUtf8() +
                   "</FileName><CommandConfig><Data>01020304</Data></CommandConfig></FileInfo>";
        write(xml + "</Config>");
        EXPECT_EQ(refusal(), QString::fromUtf8(row.refusal));
    }
    // Names that are no part of the output unit are not counted.
    write(
        "<Config><FileInfo><FileName>a.dat</FileName><CommandConfig><Data>01020304</Data></CommandConfig>"
        "</FileInfo><FileInfo><FileName>b.dat</FileName><CommandConfig><Data>01020304</Data></CommandConfig>"
        "</FileInfo></Config>");
    PackageDescription description;
    EXPECT_EQ(PackageReader::readPackageDescription(config(), description).size(), 2);
}

} // namespace

namespace {

// The firmware version of each image: read from its FileInfo's "Version", carried into
// the package entries; an image without one (or with an empty one) has none, so its
// version is unknown.
TEST(PackageReaderVersions, VersionPerImageReachesTheEntries)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(ziptest::writeFile(
        dir.filePath("Config.xml"),
        "<Config>"
        "<FileInfo><FileName>FPGA_A.dat</FileName><CommandConfig><Data>01-02-03-04</Data></CommandConfig>"
        "<Version> V2.0.10 </Version></FileInfo>"
        "<FileInfo><FileName>IC_00.dat</FileName><Version>V1.9</Version><CommandConfig><Data>0</Data>"
        "<Data>05-06-07-08</Data></CommandConfig></FileInfo>"
        "<FileInfo><FileName>IC_01.dat</FileName><CommandConfig><Data>01-02-03-04</Data></CommandConfig>"
        "<Version></Version></FileInfo>"
        "<FileInfo><FileName>MCU_A.dat</FileName><CommandConfig><Data>01-02-03-04</Data></CommandConfig>"
        "</FileInfo>"
        "<EndSendCmd><CommandConfig><CmdName>OverallVersionAndRemark</CmdName><Data>PKG-7</Data>"
        "</CommandConfig></EndSendCmd></Config>"));
    for (const char *name : {"FPGA_A.dat", "IC_00.dat", "IC_01.dat", "MCU_A.dat"})
        ASSERT_TRUE(ziptest::writeFile(dir.filePath(name), QByteArray(16, 'x')));

    PackageDescription description;
    description.versions.insert("STALE.dat", "V9");
    const QMap<QString, QString> files =
        PackageReader::readPackageDescription(dir.filePath("Config.xml"), description);
    ASSERT_EQ(files.size(), 4) << description.refusal.toStdString();
    EXPECT_EQ(description.packageVersion, "PKG-7");
    EXPECT_EQ(description.versions,
              (QMap<QString, QString>{{"FPGA_A.dat", "V2.0.10"}, {"IC_00.dat", "V1.9"}}));

    const QList<PackageEntry> entries = PackageEntry::fromDescription(
        files, description.descriptionFolder, description.hashes, description.versions);
    QMap<int, QString> byPart;
    for (const PackageEntry &entry : entries)
        byPart.insert(entry.partType, entry.version);
    EXPECT_EQ(byPart.value(CommonType::FPGA), "V2.0.10");
    EXPECT_EQ(byPart.value(CommonType::IC1), "V1.9");
    EXPECT_TRUE(byPart.contains(CommonType::IC2) && byPart.value(CommonType::IC2).isEmpty());
    EXPECT_TRUE(byPart.contains(CommonType::MCU) && byPart.value(CommonType::MCU).isEmpty());

    // And into the run's items, where the restart is checked against it.
    const QList<UpgradeFileItem> items =
        UpgradeItemBuilder::itemsForPart(entries, CardCatalogue::OutputUnit, CommonType::FPGA, "/dev/pts/9");
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().packageVersion, "V2.0.10");
}

} // namespace
