// Reading "Config.xml" of an upgrade package from hand-written fixtures.
#include "package/packagereader.h"
#include "support/messagecapture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(KESTREL_TEST_DATA_DIR "/package/data/") + QLatin1String(name);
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

} // namespace
