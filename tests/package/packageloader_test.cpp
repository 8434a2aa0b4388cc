// Loading a package as the window and kestrel-cli do: packages kestrel-pack wrote (a
// folder, an archive in a folder, an archive named directly) and the ways a load fails,
// each with its kind and its text; what a load unpacks and who removes it.
#include "package/packageloader.h"
#include "package/unpackfolder.h"
#include "package/ziptestwriter.h"
#include "support/testpaths.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef KESTREL_HAS_PACK

namespace {

using Failure = PackageLoader::Failure;

class PackageLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(ziptest::writeFile(m_dir.filePath("raw/fpga.bin"), QByteArray(3000, 'f')));
        ASSERT_TRUE(ziptest::writeFile(m_dir.filePath("raw/ic.bin"), QByteArray(40, 'i')));
        // No configuration and no key folder: nobody is trusted, unsigned packages pass.
        m_trust = PackageTrust::fromConfig(m_dir.filePath("none.ini"), {});
    }

    // kestrel-pack writes a package with an FPGA and an IC1 image into out; zipName empty:
    // the folder layout, otherwise out/<zipName>.zip.
    void pack(const QString &out, const QString &zipName = QString())
    {
        QStringList args{"--out",     out,
                         "--key",     QString(64, QLatin1Char('c')),
                         "--version", "PKG-9",
                         "--image",   "FPGA_A.dat=" + m_dir.filePath("raw/fpga.bin") + ":01-02-03-04",
                         "--image",   "IC_00.dat=" + m_dir.filePath("raw/ic.bin") + ":0A-0B-0C-0D"};
        if (!zipName.isEmpty())
            args << "--zip" << zipName;
        QProcess packer;
        packer.start(TestPaths::pack(), args);
        ASSERT_TRUE(packer.waitForFinished(30000));
        ASSERT_EQ(packer.exitCode(), 0) << packer.readAllStandardError().constData();
    }

    PackageLoader::Result load(const QString &path) const { return PackageLoader::load(path, m_trust); }

    QString path(const QString &rel) const { return m_dir.filePath(rel); }

    QTemporaryDir m_dir;
    PackageTrust m_trust;
};

// A usable package by each way in: its version, its two images in file-name order with the
// module codes and paths in the description's folder.
TEST_F(PackageLoaderTest, PackagesKestrelPackWroteLoadByEveryWayIn)
{
    pack(path("folder"));
    pack(path("zipped"), "K_M620_V9");
    pack(path("archives"), "D_M620");
    const struct
    {
        const char *what;
        QString path;
        QString folder; // of Config.xml; empty: below the temporary unpack folder
    } rows[] = {
        {"folder", path("folder"), path("folder")},
        {"archive in a folder", path("zipped"), path("zipped/K_M620_V9/DATA_M620")},
        {"archive named", path("archives/D_M620.zip"), QString()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const PackageLoader::Result r = load(row.path);
        ASSERT_TRUE(r.usable()) << r.error.toStdString();
        EXPECT_EQ(r.failure, Failure::None);
        EXPECT_TRUE(r.error.isEmpty());
        EXPECT_EQ(r.description.packageVersion, QStringLiteral("PKG-9"));
        EXPECT_FALSE(r.description.isSigned);
        EXPECT_FALSE(r.archiveMissing);
        EXPECT_TRUE(r.ignoredArchives.isEmpty());
        const QString folder =
            row.folder.isEmpty() ? r.unpackFolder->path() + "/D_M620/DATA_M620" : row.folder;
        EXPECT_EQ(r.description.descriptionPath, folder + "/Config.xml");
        ASSERT_EQ(r.entries.size(), 2);
        EXPECT_EQ(r.entries.at(0).filePath, folder + "/FPGA_A.dat");
        EXPECT_EQ(r.entries.at(0).moduleCode, QStringLiteral("01020304"));
        EXPECT_EQ(r.entries.at(0).partType, 1);
        EXPECT_EQ(r.entries.at(1).filePath, folder + "/IC_00.dat");
        EXPECT_EQ(r.entries.at(1).moduleCode, QStringLiteral("0A0B0C0D"));
        EXPECT_EQ(r.entries.at(1).partType, 2);
    }
}

// What a load unpacks is named for its owner: an archive in a folder is unpacked beside it
// once (a second load finds it there and adds nothing); an archive named directly goes
// into a "kestrel-package-" folder in the temporary folder that goes with the result.
TEST_F(PackageLoaderTest, WhatALoadUnpacksIsNamedAndTheTemporaryFolderGoesWithTheResult)
{
    pack(path("zipped"), "K_M620_V9");
    const PackageLoader::Result first = load(path("zipped"));
    ASSERT_TRUE(first.usable()) << first.error.toStdString();
    EXPECT_EQ(first.unpackedInPlace, path("zipped/K_M620_V9"));
    EXPECT_FALSE(first.unpackFolder);
    const PackageLoader::Result second = load(path("zipped"));
    ASSERT_TRUE(second.usable()) << second.error.toStdString();
    EXPECT_TRUE(second.unpackedInPlace.isEmpty());

    QString unpacked;
    {
        const PackageLoader::Result named = load(path("zipped/K_M620_V9.zip"));
        ASSERT_TRUE(named.usable()) << named.error.toStdString();
        ASSERT_TRUE(named.unpackFolder);
        unpacked = named.unpackFolder->path();
        EXPECT_TRUE(QFileInfo(unpacked).fileName().startsWith("kestrel-package-")) << unpacked.toStdString();
        EXPECT_EQ(QFileInfo(unpacked).absolutePath(), QFileInfo(QDir::tempPath()).canonicalFilePath());
        EXPECT_TRUE(named.unpackedInPlace.isEmpty());
        const PackageLoader::Result copy = named;
        EXPECT_TRUE(QFileInfo(unpacked + "/K_M620_V9/DATA_M620/Config.xml").isFile());
    }
    EXPECT_FALSE(QFileInfo::exists(unpacked));
}

// Every way a load fails: its kind, its text (the path as given), and whether the folder
// was said to hold neither a description nor an archive.
TEST_F(PackageLoaderTest, FailuresSayWhatIsWrong)
{
    ASSERT_TRUE(QDir().mkpath(path("empty")));
    ASSERT_TRUE(ziptest::writeFile(path("notes.txt"), "x"));
    ASSERT_TRUE(ziptest::writeFile(path("blank/Config.xml"), ""));
    ASSERT_TRUE(ziptest::writeFile(path("noimage/Config.xml"), "<Config></Config>"));
    ASSERT_TRUE(ziptest::writeFile(path("broken/B_M620.zip"), "not a zip at all"));
    ASSERT_TRUE(ziptest::writeFile(path("B_M620.zip"), "not a zip at all"));
    ASSERT_TRUE(QDir().mkpath(path("nodata")));
    ASSERT_TRUE(ziptest::writeZip(path("nodata/N_M620.zip"), {ziptest::file("N_M620/readme.txt", "x")}));
    const struct
    {
        const char *what;
        QString path;
        Failure failure;
        QString error; // the text starts so
        bool archiveMissing;
    } rows[] = {
        {"nothing there", path("gone"), Failure::NotFound, "no package at " + path("gone"), false},
        {"not an archive", path("notes.txt"), Failure::NotArchive,
         path("notes.txt") + " is not a package archive (a .zip file whose name contains M620)", false},
        {"empty folder", path("empty"), Failure::NoDescription,
         "no Config.xml in the package at " + path("empty"), true},
        {"empty description", path("blank"), Failure::Refused,
         "the package at " + path("blank") + " is unusable: Config.xml is empty", false},
        {"no image listed", path("noimage"), Failure::NoImage,
         "the package description " + path("noimage/Config.xml") + " lists no image", false},
        {"broken archive in a folder", path("broken"), Failure::NotUnpacked,
         "the package archive in " + path("broken") + " could not be unpacked: ", false},
        {"broken archive named", path("B_M620.zip"), Failure::NotUnpacked,
         "the package archive " + path("B_M620.zip") + " could not be unpacked: ", false},
        {"archive without a description", path("nodata"), Failure::NoDescription,
         "no Config.xml in the package at " + path("nodata"), false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const PackageLoader::Result r = load(row.path);
        EXPECT_FALSE(r.usable());
        EXPECT_EQ(int(r.failure), int(row.failure));
        EXPECT_TRUE(r.error.startsWith(row.error)) << r.error.toStdString();
        EXPECT_EQ(r.archiveMissing, row.archiveMissing);
        EXPECT_TRUE(r.entries.isEmpty());
        EXPECT_TRUE(r.description.files.isEmpty());
        // A failed load keeps no temporary folder.
        EXPECT_FALSE(r.unpackFolder);
    }
}

// An unsigned package where signed ones are required: refused with the reader's reason.
TEST_F(PackageLoaderTest, AnUnsignedPackageIsRefusedWhereSignaturesAreRequired)
{
    pack(path("folder"));
    ASSERT_TRUE(ziptest::writeFile(path("strict.ini"), "[Package]\nallowUnsigned=false\n"));
    const PackageLoader::Result r =
        PackageLoader::load(path("folder"), PackageTrust::fromConfig(path("strict.ini"), {}));
    EXPECT_EQ(int(r.failure), int(Failure::Refused));
    EXPECT_TRUE(r.error.startsWith("the package at " + path("folder") + " is unusable: "))
        << r.error.toStdString();
    EXPECT_EQ(r.error.mid(r.error.indexOf(": ") + 2), r.description.refusal);
    EXPECT_FALSE(r.description.refusal.isEmpty());
}

// Two packages in one folder: the archive used and the one passed over.
TEST_F(PackageLoaderTest, TwoPackagesInOneFolderNameTheOneUsed)
{
    pack(path("two"), "A_M620");
    pack(path("other"), "B_M620");
    ASSERT_TRUE(QFile::copy(path("other/B_M620.zip"), path("two/B_M620.zip")));
    const PackageLoader::Result r = load(path("two"));
    ASSERT_TRUE(r.usable()) << r.error.toStdString();
    EXPECT_EQ(r.usedPath, path("two/A_M620.zip"));
    EXPECT_EQ(r.ignoredArchives, QStringList{path("two/B_M620.zip")});
}

} // namespace

#endif
