// Finding a package's description: the plain layout, the archive layout, FindFile and
// the archive name rule.
#include "package/packagelocator.h"
#include "package/packagereader.h"
#include "package/ziptestwriter.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh temporary folder. touch writes a one-byte file at a relative path, and
// the nested calls below show that missing folders on the way are created.
class PackageLocatorTest : public ::testing::Test
{
protected:
    QString path(const QString &rel) const { return m_dir.filePath(rel); }
    void touch(const QString &rel) { ASSERT_TRUE(ziptest::writeFile(path(rel), "x")); }

    QTemporaryDir m_dir;
};

// This is the smallest description the reader accepts here: one image, MCU_A.dat, whose Data
// 01-02-03-04 comes back as module code 01020304.
const QByteArray kConfig =
    "<Config><FileInfo><FileName>MCU_A.dat</FileName><CommandConfig><Data>01-02-03-04</Data>"
    "</CommandConfig></FileInfo></Config>";

// FindFile gives only the file name of the match, and findFilePath gives the full path.
TEST_F(PackageLocatorTest, FindFile)
{
    touch("a.zip");
    touch("zz_M620.txt");
    touch("sub/B_M620.zip");
    touch("sub/deeper/A_M620.zip");
    // a.zip has no M620 in its name. sub/B_M620.zip is one level shallower than
    // sub/deeper/A_M620.zip, so B wins although A sorts first.
    EXPECT_EQ(PackageLocator::FindFile(m_dir.path(), "*.zip"), QStringLiteral("B_M620.zip"));
    // Several patterns are separated by ';'.
    EXPECT_EQ(PackageLocator::FindFile(m_dir.path(), "*.txt;*.doc"), QStringLiteral("zz_M620.txt"));

    // One beside the folder wins over deeper ones; name order within a folder.
    touch("Y_M620.zip");
    // X sorts before Y, and both sit above sub/B_M620.zip.
    touch("X_M620.zip");
    EXPECT_EQ(PackageLocator::FindFile(m_dir.path(), "*.zip"), QStringLiteral("X_M620.zip"));
    EXPECT_EQ(PackageLocator::findFilePath(m_dir.path(), "*.zip"), path("X_M620.zip"));

    // An empty folder, an empty pattern or no match gives an empty string, not an error.
    EXPECT_TRUE(PackageLocator::FindFile(QString(), "*.zip").isEmpty());
    EXPECT_TRUE(PackageLocator::FindFile(m_dir.path(), QString()).isEmpty());
    EXPECT_TRUE(PackageLocator::FindFile(m_dir.path(), "*.rar").isEmpty());
}

// The lowercase m620 does not count, and PKG.zip lacks M620 altogether, so the first search finds
// nothing.
TEST_F(PackageLocatorTest, FindFileWantsARegularFileWithM620InItsName)
{
    touch("real/pkg_m620.zip");
    touch("real/PKG.zip");
    EXPECT_TRUE(PackageLocator::FindFile(m_dir.path(), "*.zip").isEmpty());
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("dir_M620.zip"));
    // The link's name qualifies but its target's does not, so only the regular-file rule keeps the
    // link out, just as it keeps out the folder named dir_M620.zip.
    ASSERT_TRUE(QFile::link(path("real/PKG.zip"), path("LINK_M620.zip")));
    EXPECT_TRUE(PackageLocator::FindFile(m_dir.path(), "*.zip").isEmpty());
}

// The archive rule wants an upper-case M620 and a .zip ending in any case. For the description
// path, one trailing .zip is dropped in any case (M620.ZIP gives M620, A_M620.zip.zip gives
// A_M620), while other endings such as .tar stay. The path is built even for names the rule
// refuses.
TEST(PackageLocatorNames, ArchiveNameRuleAndDescriptionPath)
{
    const struct
    {
        const char *name;
        bool package;
        const char *description; // below folder "P"
    } rows[] = {
        {"VK4800_M620_V1.zip", true, "P/VK4800_M620_V1/DATA_M620/Config.xml"},
        {"M620.ZIP", true, "P/M620/DATA_M620/Config.xml"},
        {"A_M620.zip.zip", true, "P/A_M620/DATA_M620/Config.xml"},
        {"a_m620.zip", false, "P/a_m620/DATA_M620/Config.xml"},
        {"VK4800.zip", false, "P/VK4800/DATA_M620/Config.xml"},
        {"M620.tar", false, "P/M620.tar/DATA_M620/Config.xml"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(PackageLocator::isPackageArchiveName(row.name), row.package) << row.name;
        // The expected path is compared in native separators, the form locate and the reader give
        // back.
        EXPECT_EQ(PackageLocator::archiveDescriptionPath("P", row.name),
                  QDir::toNativeSeparators(row.description))
            << row.name;
    }
}

// A Config.xml in the folder itself wins, and the archive beside it is left packed: no PKG_M620
// folder appears.
TEST_F(PackageLocatorTest, PlainLayoutUsesConfigXmlInTheFolderAndLeavesAnArchiveAlone)
{
    ASSERT_TRUE(ziptest::writeFile(path("Config.xml"), kConfig));
    ASSERT_TRUE(
        ziptest::writeZip(path("PKG_M620.zip"), {ziptest::file("PKG_M620/DATA_M620/Config.xml", "<X/>")}));

    const PackageLocator::Location location = PackageLocator::locate(m_dir.path());

    EXPECT_EQ(location.descriptionPath, QDir::toNativeSeparators(path("Config.xml")));
    EXPECT_FALSE(location.archiveFound);
    EXPECT_FALSE(location.unpacked);
    EXPECT_FALSE(QFile::exists(path("PKG_M620")));
}

// This archive also carries explicit folder entries. It is unpacked beside itself, the description
// is read from the unpacked copy, and descriptionFolder names that copy's DATA_M620 folder.
TEST_F(PackageLocatorTest, ArchiveLayoutIsUnpackedIntoTheFolder)
{
    ASSERT_TRUE(ziptest::writeZip(path("VK4800_M620.zip"),
                                  {ziptest::folder("VK4800_M620/"), ziptest::folder("VK4800_M620/DATA_M620/"),
                                   ziptest::file("VK4800_M620/DATA_M620/Config.xml", kConfig),
                                   ziptest::file("VK4800_M620/DATA_M620/MCU_A.dat", "sealed")}));

    const PackageLocator::Location location = PackageLocator::locate(m_dir.path());

    EXPECT_TRUE(location.archiveFound);
    EXPECT_TRUE(location.unpacked);
    EXPECT_EQ(location.descriptionPath, QDir::toNativeSeparators(path("VK4800_M620/DATA_M620/Config.xml")));
    PackageDescription description;
    EXPECT_EQ(PackageReader::readPackageDescription(location.descriptionPath, description).value("MCU_A.dat"),
              QStringLiteral("01020304"));
    EXPECT_EQ(description.descriptionFolder, QDir::toNativeSeparators(path("VK4800_M620/DATA_M620")));
}

// The archive sits one folder down, in download/. The deeper search still finds it, and the
// description path it unpacks to exists.
TEST_F(PackageLocatorTest, ArchiveInASubfolderIsUnpackedIntoTheChosenFolder)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("download"));
    ASSERT_TRUE(ziptest::writeZip(path("download/P_M620.zip"),
                                  {ziptest::file("P_M620/DATA_M620/Config.xml", kConfig)}));
    const PackageLocator::Location location = PackageLocator::locate(m_dir.path());
    EXPECT_TRUE(location.unpacked);
    EXPECT_TRUE(QFile::exists(location.descriptionPath));
}

// other.zip fails the name rule, so it is ignored although it holds a Config.xml. The path still
// returned names no file, and reading it gives an empty map.
TEST_F(PackageLocatorTest, NoPackageGivesADescriptionPathThatDoesNotOpen)
{
    ASSERT_TRUE(ziptest::writeZip(path("other.zip"), {ziptest::file("Config.xml", kConfig)}));
    const PackageLocator::Location location = PackageLocator::locate(m_dir.path());
    EXPECT_FALSE(location.archiveFound);
    EXPECT_FALSE(location.unpacked);
    EXPECT_FALSE(QFile::exists(location.descriptionPath));
    EXPECT_FALSE(QFile::exists(path("Config.xml")));
    PackageDescription description;
    EXPECT_TRUE(PackageReader::readPackageDescription(location.descriptionPath, description).isEmpty());
}

// One entry, ../escape.txt, climbs out of the target folder, and that refuses the whole archive:
// it is found but not unpacked, and no description file exists.
TEST_F(PackageLocatorTest, RefusedArchiveOffersNothing)
{
    ASSERT_TRUE(
        ziptest::writeZip(path("BAD_M620.zip"), {ziptest::file("BAD_M620/DATA_M620/Config.xml", kConfig),
                                                 ziptest::file("../escape.txt", "x")}));
    const PackageLocator::Location location = PackageLocator::locate(m_dir.path());
    EXPECT_TRUE(location.archiveFound);
    EXPECT_FALSE(location.unpacked);
    EXPECT_FALSE(QFile::exists(location.descriptionPath));
}

} // namespace
