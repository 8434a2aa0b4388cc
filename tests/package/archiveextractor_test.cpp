// Unpacking package archives: folder structure, overwriting, and refusal of archives
// that would write outside the folder or grow too large, with nothing left behind.
#include "package/archiveextractor.h"
#include "package/ziptestwriter.h"
#include "support/messagecapture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using ziptest::Entry;

namespace {

class ArchiveExtractorTest : public ::testing::TestWithParam<ArchiveExtractor::WorkDir>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("dest")));
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("outside")));
    }
    QString dest() const { return m_root.filePath(QStringLiteral("dest")); }
    QString outside() const { return m_root.filePath(QStringLiteral("outside")); }
    QString zip() const { return dest() + QStringLiteral("/PKG_M620.zip"); }
    bool extract(qint64 cap = ArchiveExtractor::DefaultMaxTotalBytes) const
    {
        return ArchiveExtractor::extract(zip(), dest(), cap, GetParam());
    }

    QTemporaryDir m_root;
};

const QList<Entry> goodEntries = {
    ziptest::folder("PKG_M620/"),
    ziptest::folder("PKG_M620/DATA_M620/"),
    ziptest::file("PKG_M620/DATA_M620/Config.xml", "<Config/>"),
    ziptest::file("PKG_M620/DATA_M620/MCU_A.dat", QByteArray(70000, 'm')),
    // A file whose folder has no entry of its own.
    ziptest::file("extra/deep/note.txt", "note"),
    ziptest::file("empty.bin", QByteArray()),
};

TEST_P(ArchiveExtractorTest, UnpacksTheFolderStructure)
{
    ASSERT_TRUE(ziptest::writeZip(zip(), goodEntries));
    ASSERT_TRUE(extract());
    EXPECT_EQ(ziptest::treeOf(dest()),
              QStringList({"PKG_M620", "PKG_M620.zip", "PKG_M620/DATA_M620", "PKG_M620/DATA_M620/Config.xml",
                           "PKG_M620/DATA_M620/MCU_A.dat", "empty.bin", "extra", "extra/deep",
                           "extra/deep/note.txt"}));
    EXPECT_EQ(ziptest::readAll(dest() + "/PKG_M620/DATA_M620/MCU_A.dat"), QByteArray(70000, 'm'));
    EXPECT_EQ(ziptest::readAll(dest() + "/extra/deep/note.txt"), QByteArray("note"));
}

TEST_P(ArchiveExtractorTest, OverwritesExistingFilesAndKeepsOthers)
{
    ASSERT_TRUE(ziptest::writeFile(dest() + "/PKG_M620/DATA_M620/Config.xml", "old content that is longer"));
    ASSERT_TRUE(ziptest::writeFile(dest() + "/PKG_M620/DATA_M620/keep.txt", "keep"));
    ASSERT_TRUE(ziptest::writeZip(zip(), goodEntries));
    ASSERT_TRUE(extract());
    EXPECT_EQ(ziptest::readAll(dest() + "/PKG_M620/DATA_M620/Config.xml"), QByteArray("<Config/>"));
    EXPECT_EQ(ziptest::readAll(dest() + "/PKG_M620/DATA_M620/keep.txt"), QByteArray("keep"));
    // Unpacking twice is the same as once.
    ASSERT_TRUE(extract());
    EXPECT_EQ(ziptest::readAll(dest() + "/PKG_M620/DATA_M620/MCU_A.dat"), QByteArray(70000, 'm'));
}

struct BadRow
{
    const char *what;
    Entry bad;
    qint64 cap;
    // Part of the log line that names the reason.
    const char *reason;
};

class ArchiveExtractorRefusal : public ::testing::TestWithParam<std::tuple<ArchiveExtractor::WorkDir, BadRow>>
{
};

TEST_P(ArchiveExtractorRefusal, RefusesTheWholeArchiveAndWritesNothing)
{
    const auto &[workDir, row] = GetParam();
    QTemporaryDir root;
    const QString dest = root.filePath("dest");
    const QString outside = root.filePath("outside");
    QDir().mkpath(dest);
    QDir().mkpath(outside);
    const QString zip = dest + "/PKG_M620.zip";

    Entry bad = row.bad;
    bad.name.replace("@OUTSIDE@", QFile::encodeName(outside));
    bad.target.replace("@OUTSIDE@", QFile::encodeName(outside));
    QList<Entry> entries = goodEntries;
    entries.insert(2, bad);
    ASSERT_TRUE(ziptest::writeZip(zip, entries));
    MessageCapture capture;

    EXPECT_FALSE(ArchiveExtractor::extract(zip, dest, row.cap, workDir));

    EXPECT_EQ(ziptest::treeOf(dest), QStringList{"PKG_M620.zip"});
    EXPECT_TRUE(ziptest::treeOf(outside).isEmpty());
    EXPECT_TRUE(ziptest::treeOf(root.path()).filter("evil").isEmpty());
    EXPECT_EQ(capture.startingWith("ArchiveExtractor: refused").size(), 1)
        << capture.messages().join('\n').toStdString();
}

const qint64 kBig = ArchiveExtractor::DefaultMaxTotalBytes;
const BadRow badRows[] = {
    {"dotdot", ziptest::file("../evil.txt", "x"), kBig, "(\"..\")"},
    {"dotdot_inside", ziptest::file("PKG_M620/../../evil.txt", "x"), kBig, "(\"..\")"},
    {"dotdot_backslash", ziptest::file("PKG_M620\\..\\..\\evil.txt", "x"), kBig, "(\"..\")"},
    {"absolute", ziptest::file("@OUTSIDE@/evil.txt", "x"), kBig, "absolute path"},
    {"drive_letter", ziptest::file("C:/evil.txt", "x"), kBig, "absolute path"},
    {"symlink_out", Entry{"PKG_M620/evil", {}, Entry::Symlink, "@OUTSIDE@", -1}, kBig,
     "links are not unpacked"},
    {"symlink_in", Entry{"PKG_M620/evil", {}, Entry::Symlink, "DATA_M620", -1}, kBig,
     "links are not unpacked"},
    // The good entries alone hold 70013 bytes.
    {"size_cap", ziptest::file("evil-padding.bin", QByteArray(40000, 'p')), 100000, "size cap of 100000"},
    {"size_cap_declared", Entry{"evil-claims.bin", "small", Entry::File, {}, 5000000}, 1000000,
     "size cap of 1000000"},
};

std::string rowName(const ::testing::TestParamInfo<std::tuple<ArchiveExtractor::WorkDir, BadRow>> &info)
{
    const bool priv = std::get<0>(info.param) == ArchiveExtractor::WorkDir::Private;
    return std::string(priv ? "Private_" : "Absolute_") + std::get<1>(info.param).what;
}

INSTANTIATE_TEST_SUITE_P(Entries, ArchiveExtractorRefusal,
                         ::testing::Combine(::testing::Values(ArchiveExtractor::WorkDir::Private,
                                                              ArchiveExtractor::WorkDir::Absolute),
                                            ::testing::ValuesIn(badRows)),
                         rowName);

TEST_P(ArchiveExtractorTest, AnExistingLinkInTheWayRefusesTheMove)
{
    // dest/PKG_M620 pointing out of the folder must not carry the archive's files there.
    ASSERT_TRUE(QFile::link(outside(), dest() + "/PKG_M620"));
    ASSERT_TRUE(ziptest::writeZip(zip(), goodEntries));
    EXPECT_FALSE(extract());
    EXPECT_TRUE(ziptest::treeOf(outside()).isEmpty());
    EXPECT_EQ(ziptest::treeOf(dest()), QStringList({"PKG_M620", "PKG_M620.zip"}));
}

TEST_P(ArchiveExtractorTest, AFolderWhereTheArchiveHasAFileRefusesBeforeMovingAnything)
{
    ASSERT_TRUE(QDir(dest()).mkpath("extra/deep/note.txt"));
    ASSERT_TRUE(ziptest::writeZip(zip(), goodEntries));
    EXPECT_FALSE(extract());
    EXPECT_EQ(ziptest::treeOf(dest()),
              QStringList({"PKG_M620.zip", "extra", "extra/deep", "extra/deep/note.txt"}));
}

TEST_P(ArchiveExtractorTest, NotAnArchiveOrNoFolderFails)
{
    ASSERT_TRUE(ziptest::writeFile(zip(), "this is not a zip file"));
    EXPECT_FALSE(extract());
    EXPECT_EQ(ziptest::treeOf(dest()), QStringList{"PKG_M620.zip"});
    EXPECT_FALSE(ArchiveExtractor::extract(dest() + "/absent.zip", dest()));
    ASSERT_TRUE(ziptest::writeZip(zip(), goodEntries));
    EXPECT_FALSE(ArchiveExtractor::extract(zip(), dest() + "/absent-folder"));
}

TEST_P(ArchiveExtractorTest, DamagedDataRefusesTheArchive)
{
    // A stored entry whose bytes no longer match their CRC: unpacked they would be bytes
    // the archive never held.
    ASSERT_TRUE(ziptest::writeRawZip(zip(), {ziptest::file("PKG_M620/ok.txt", "intact"),
                                             ziptest::file("PKG_M620/image.dat", "ABCDEFGHIJ")}));
    QByteArray bytes = ziptest::readAll(zip());
    const int at = bytes.indexOf("ABCDEFGHIJ");
    ASSERT_GT(at, 0);
    bytes[at + 3] = 'x';
    ASSERT_TRUE(ziptest::writeFile(zip(), bytes));
    QString refusal;
    EXPECT_FALSE(ArchiveExtractor::extract(zip(), dest(), ArchiveExtractor::DefaultMaxTotalBytes, GetParam(),
                                           &refusal));
    EXPECT_TRUE(refusal.contains(QStringLiteral("image.dat"))) << refusal.toStdString();
    EXPECT_EQ(ziptest::treeOf(dest()), QStringList{"PKG_M620.zip"});
}

INSTANTIATE_TEST_SUITE_P(WorkDirs, ArchiveExtractorTest,
                         ::testing::Values(ArchiveExtractor::WorkDir::Private,
                                           ArchiveExtractor::WorkDir::Absolute),
                         [](const auto &info) {
                             return std::string(
                                 info.param == ArchiveExtractor::WorkDir::Private ? "Private" : "Absolute");
                         });

// Names as raw bytes, refused before anything is written; the unpack folder goes, and
// nothing lands in the destination, the working folder or the temporary folder.
struct RawNameRow
{
    const char *what;
    QByteArray name;
    Entry::Kind kind;
    const char *reason; // in the refusal; nullptr: any refusal
    const char *shown;  // how the refusal names the entry; nullptr: not checked
};

class ArchiveExtractorRawNames
    : public ::testing::TestWithParam<std::tuple<ArchiveExtractor::WorkDir, RawNameRow>>
{
};

TEST_P(ArchiveExtractorRawNames, AreRefusedAndNothingIsLeftAnywhere)
{
    const auto &[workDir, row] = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    for (const char *sub : {"dest", "tmp", "work"})
        ASSERT_TRUE(QDir(root.path()).mkpath(sub));
    const QString dest = root.filePath("dest");
    const QString zip = dest + "/PKG_M620.zip";
    const QByteArray oldTmp = qgetenv("TMPDIR");
    const QString oldWork = QDir::currentPath();
    qputenv("TMPDIR", QFile::encodeName(root.filePath("tmp")));
    ASSERT_TRUE(QDir::setCurrent(root.filePath("work")));

    ASSERT_TRUE(
        ziptest::writeRawZip(zip, {ziptest::folder("PKG_M620/"), ziptest::folder("PKG_M620/DATA_M620/"),
                                   ziptest::file("PKG_M620/DATA_M620/Config.xml", "<Config/>"),
                                   Entry{row.name, "bad", row.kind, {}, -1},
                                   ziptest::file("PKG_M620/DATA_M620/MCU_A.dat", "image")}));
    QString refusal;
    const bool extracted =
        ArchiveExtractor::extract(zip, dest, ArchiveExtractor::DefaultMaxTotalBytes, workDir, &refusal);
    QDir::setCurrent(oldWork);
    qputenv("TMPDIR", oldTmp);

    EXPECT_FALSE(extracted);
    EXPECT_EQ(ziptest::rawTreeOf(root.path()),
              (QList<QByteArray>{"dest", "dest/PKG_M620.zip", "tmp", "work"}));
    ASSERT_FALSE(refusal.isEmpty());
    if (row.reason) {
        EXPECT_TRUE(refusal.contains(QLatin1String(row.reason))) << refusal.toStdString();
    }
    if (row.shown) {
        EXPECT_TRUE(refusal.contains(QString::fromUtf8(row.shown))) << refusal.toStdString();
    }
}

const RawNameRow rawNameRows[] = {
    {"latin1_file", "PKG_M620/DATA_M620/\xE9t\xE9.dat", Entry::File, "not UTF-8",
     "entry \"PKG_M620/DATA_M620/\\xE9t\\xE9.dat\""},
    {"latin1_folder", "PKG_M620/\xFF\xFE/", Entry::Folder, "not UTF-8", "\"PKG_M620/\\xFF\\xFE/\""},
    {"dot_file", ".", Entry::File, "names no file", "entry \".\""},
    {"dot_folder", "./", Entry::Folder, "names no file", "entry \"./\""},
    {"dot_last", "PKG_M620/DATA_M620/.", Entry::File, "names no file", nullptr},
    {"nul_cut_to_dot", QByteArray(".\0evil.txt", 10), Entry::File, "names no file", nullptr},
    {"nul_cut_to_nothing", QByteArray("\0evil.txt", 9), Entry::File, nullptr, nullptr},
};

std::string
rawRowName(const ::testing::TestParamInfo<std::tuple<ArchiveExtractor::WorkDir, RawNameRow>> &info)
{
    const bool priv = std::get<0>(info.param) == ArchiveExtractor::WorkDir::Private;
    return std::string(priv ? "Private_" : "Absolute_") + std::get<1>(info.param).what;
}

INSTANTIATE_TEST_SUITE_P(Names, ArchiveExtractorRawNames,
                         ::testing::Combine(::testing::Values(ArchiveExtractor::WorkDir::Private,
                                                              ArchiveExtractor::WorkDir::Absolute),
                                            ::testing::ValuesIn(rawNameRows)),
                         rawRowName);

TEST(ArchiveExtractorRawNames, AUtf8NameWithoutTheUtf8FlagIsUnpacked)
{
    QTemporaryDir root;
    const QString zip = root.filePath("PKG_M620.zip");
    const QByteArray name = "PKG_M620/\xC3\x9C"
                            "bersicht.txt"; // "Übersicht.txt"
    ASSERT_TRUE(ziptest::writeRawZip(zip, {ziptest::file(name.constData(), "text")}));
    QString refusal;
    ASSERT_TRUE(ArchiveExtractor::extract(zip, root.path(), ArchiveExtractor::DefaultMaxTotalBytes,
                                          ArchiveExtractor::WorkDir::Private, &refusal))
        << refusal.toStdString();
    EXPECT_EQ(ziptest::readAll(root.filePath(QString::fromUtf8(name))), QByteArray("text"));
    EXPECT_EQ(ziptest::rawTreeOf(root.path()), (QList<QByteArray>{"PKG_M620", "PKG_M620.zip", name}));
}

TEST(ArchiveExtractorNames, RefusalOfName)
{
    const struct
    {
        const char *name;
        bool refused;
    } rows[] = {
        {"a/b.txt", false}, {"./a/b.txt", false}, {"a..b/c", false}, {"..a", false},      {"", true},
        {"/etc/x", true},   {"\\x", true},        {"c:x", true},     {"a/../../b", true}, {"..", true},
        {"a/..", true},     {"a\\..\\b", true},   {".", true},       {"./", true},        {"./.", true},
        {"a/.", true},      {"a/./b", true},      {"/", true},       {"a/", false},       {"./a/", false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(!ArchiveExtractor::refusalOfName(QString::fromUtf8(row.name)).isEmpty(), row.refused)
            << row.name;
}

} // namespace
