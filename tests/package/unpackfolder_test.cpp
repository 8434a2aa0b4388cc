// Unpack folders: a full file system while unpacking is noticed and leaves nothing, and
// the folders a killed run left behind are removed by the next run while those of a
// living run stay.
#include "package/archiveextractor.h"
#include "package/unpackfolder.h"
#include "package/ziptestwriter.h"
#include "support/tmpfsmount.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

using ziptest::Entry;

namespace {

// The id of a process that has ended (and was reaped).
qint64 endedProcessId()
{
    QProcess p;
    p.start(QStringLiteral("sleep"), {QStringLiteral("0.1")});
    EXPECT_TRUE(p.waitForStarted(10000));
    const qint64 pid = p.processId();
    EXPECT_TRUE(p.waitForFinished(10000));
    return pid;
}

class FullDiskTest : public ::testing::TestWithParam<ArchiveExtractor::WorkDir>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_mount = std::make_unique<TmpfsMount>(m_root.filePath("small"), 256 * 1024);
        if (!m_mount->mounted())
            GTEST_SKIP() << m_mount->why().toStdString();
    }
    void TearDown() override { m_mount.reset(); }

    QString small() const { return m_root.filePath("small"); }

    QTemporaryDir m_root;
    std::unique_ptr<TmpfsMount> m_mount;
};

// Zeros pack small: the archive fits the file system, its contents do not.
TEST_P(FullDiskTest, AFileSystemThatFillsUpRefusesTheArchiveAndKeepsNothing)
{
    const QString zip = small() + "/BIG_M620.zip";
    ASSERT_TRUE(ziptest::writeZip(
        zip, {ziptest::folder("BIG_M620/"), ziptest::folder("BIG_M620/DATA_M620/"),
              ziptest::file("BIG_M620/DATA_M620/Config.xml", "<Config/>"),
              ziptest::file("BIG_M620/DATA_M620/FPGA_A.dat", QByteArray(1024 * 1024, '\0'))}));
    ASSERT_LT(QFileInfo(zip).size(), 64 * 1024);

    QString refusal;
    EXPECT_FALSE(ArchiveExtractor::extract(zip, small(), ArchiveExtractor::DefaultMaxTotalBytes, GetParam(),
                                           &refusal));
    EXPECT_TRUE(refusal.startsWith("no space left on " + small() + " (")) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains("FPGA_A.dat")) << refusal.toStdString();
    // Nothing of it stays: no partial tree, no unpack folder; the space is free again.
    EXPECT_EQ(ziptest::treeOf(small()), QStringList{"BIG_M620.zip"});
}

// The same archive fits once there is room: the check is the space, not the archive.
TEST_P(FullDiskTest, TheSameArchiveUnpacksWhereItFits)
{
    const QString zip = small() + "/BIG_M620.zip";
    ASSERT_TRUE(ziptest::writeZip(
        zip, {ziptest::file("BIG_M620/DATA_M620/FPGA_A.dat", QByteArray(100 * 1024, '\0'))}));
    EXPECT_TRUE(ArchiveExtractor::extract(zip, small(), ArchiveExtractor::DefaultMaxTotalBytes, GetParam()));
    EXPECT_EQ(QFileInfo(small() + "/BIG_M620/DATA_M620/FPGA_A.dat").size(), 100 * 1024);
}

INSTANTIATE_TEST_SUITE_P(WorkDirs, FullDiskTest,
                         ::testing::Values(ArchiveExtractor::WorkDir::Private,
                                           ArchiveExtractor::WorkDir::Absolute));

TEST(UnpackFolderTest, IsNamedByItsOwnerLockedAndRemovedWithItsContents)
{
    QTemporaryDir root;
    QString path;
    {
        UnpackFolder folder(root.path(), QStringLiteral(".kestrel-unpack-"));
        ASSERT_TRUE(folder.isValid()) << folder.error().toStdString();
        path = folder.path();
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(
            QStringLiteral(".kestrel-unpack-%1-").arg(QCoreApplication::applicationPid())));
        EXPECT_EQ(QFileInfo(path).fileName().size(),
                  QStringLiteral(".kestrel-unpack-%1-XXXXXX").arg(QCoreApplication::applicationPid()).size());
        ASSERT_TRUE(ziptest::writeFile(path + "/deep/file.dat", "x"));
        // Its own, living folder is no leftover.
        EXPECT_TRUE(UnpackFolder::removeStale(root.path(), QStringLiteral(".kestrel-unpack-")).isEmpty());
        EXPECT_TRUE(QFileInfo::exists(path + "/deep/file.dat"));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(ziptest::treeOf(root.path()).isEmpty());
}

// What a killed run left (its process is gone) goes; what a living process holds, or
// what is not named like ours, stays.
TEST(UnpackFolderTest, LeftoversOfEndedRunsAreRemovedOthersStay)
{
    QTemporaryDir root;
    const qint64 ended = endedProcessId();
    ASSERT_GT(ended, 0);
    QProcess living;
    living.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(living.waitForStarted(10000));

    const struct
    {
        QString name;
        bool removed;
    } rows[] = {
        {QStringLiteral(".kestrel-unpack-%1-aB3dE9").arg(ended), true},
        // The owner still runs: never removed, whatever is in it.
        {QStringLiteral(".kestrel-unpack-%1-zz00ZZ").arg(living.processId()), false},
        // Not one of ours: no owner in the name, another prefix, a wrong tail.
        {QStringLiteral(".kestrel-unpack-aB3dE9"), false},
        {QStringLiteral("kestrel-package-%1-aB3dE9").arg(ended), false},
        {QStringLiteral(".kestrel-unpack-%1-aB3dE9x").arg(ended), false},
        {QStringLiteral(".kestrel-unpack-%1-aB3dE9.keep").arg(ended), false},
    };
    for (const auto &row : rows)
        ASSERT_TRUE(
            ziptest::writeFile(root.filePath(row.name + "/PKG_M620/DATA_M620/Config.xml"), "<Config/>"));
    // A link named like a leftover is not followed into its target.
    QTemporaryDir target;
    ASSERT_TRUE(ziptest::writeFile(target.filePath("keep.txt"), "keep"));
    const QString linkName = QStringLiteral(".kestrel-unpack-%1-LiNk00").arg(ended);
    ASSERT_TRUE(QFile::link(target.path(), root.filePath(linkName)));

    const QStringList removed = UnpackFolder::removeStale(root.path(), QStringLiteral(".kestrel-unpack-"));

    EXPECT_EQ(removed, QStringList{root.filePath(rows[0].name)});
    for (const auto &row : rows)
        EXPECT_EQ(QFileInfo::exists(root.filePath(row.name)), !row.removed) << row.name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(target.filePath("keep.txt")));
    living.kill();
    living.waitForFinished();
}

// A folder whose lock another process holds stays even when the id in its name is
// this process's own (an earlier process of the same id would have no lock).
TEST(UnpackFolderTest, ALockedFolderStaysAndAnUnlockedOneOfThisIdGoes)
{
    QTemporaryDir root;
    const qint64 self = QCoreApplication::applicationPid();
    const QString locked = root.filePath(QStringLiteral("kestrel-package-%1-LOCKED").arg(self));
    const QString unlocked = root.filePath(QStringLiteral("kestrel-package-%1-UNLOCK").arg(self));
    ASSERT_TRUE(QDir().mkpath(locked));
    ASSERT_TRUE(QDir().mkpath(unlocked));
    // flock(1) holds the folder's lock while its command runs.
    QProcess holder;
    holder.start(QStringLiteral("flock"), {locked, QStringLiteral("sleep"), QStringLiteral("30")});
    ASSERT_TRUE(holder.waitForStarted(10000));
    // Until flock holds it, the folder might still be taken for a leftover.
    for (int i = 0; i < 100; ++i) {
        QProcess probe;
        probe.start(QStringLiteral("flock"), {QStringLiteral("-n"), locked, QStringLiteral("true")});
        probe.waitForFinished(5000);
        if (probe.exitCode() != 0)
            break;
        QThread::msleep(50);
    }

    const QStringList removed = UnpackFolder::removeStale(root.path(), QStringLiteral("kestrel-package-"));

    EXPECT_EQ(removed, QStringList{unlocked});
    EXPECT_TRUE(QFileInfo::exists(locked));
    holder.kill();
    holder.waitForFinished();
}

// The call a stopping run makes: every folder it holds goes at once, from any thread.
TEST(UnpackFolderTest, RemoveAllOwnedEmptiesEveryFolderOfTheRun)
{
    QTemporaryDir root;
    UnpackFolder first(root.path(), QStringLiteral("kestrel-package-"));
    UnpackFolder second(root.path(), QStringLiteral(".kestrel-unpack-"));
    ASSERT_TRUE(first.isValid() && second.isValid());
    ASSERT_TRUE(ziptest::writeFile(first.path() + "/a/b.dat", "b"));
    int removed = 0;
    std::thread other([&removed] { removed = UnpackFolder::removeAllOwned(); });
    other.join();
    EXPECT_EQ(removed, 2);
    EXPECT_FALSE(first.isValid());
    EXPECT_TRUE(ziptest::treeOf(root.path()).isEmpty());
    EXPECT_EQ(UnpackFolder::removeAllOwned(), 0);
}

// A killed extraction's private folder in the package folder goes when the next
// extraction there starts.
TEST(UnpackFolderTest, TheNextExtractionRemovesAKilledOnesFolder)
{
    QTemporaryDir root;
    const qint64 ended = endedProcessId();
    const QString leftover = root.filePath(QStringLiteral(".kestrel-unpack-%1-Kil1ed").arg(ended));
    ASSERT_TRUE(ziptest::writeFile(leftover + "/PKG_M620/DATA_M620/FPGA_A.dat", QByteArray(1000, 'f')));
    const QString zip = root.filePath("PKG_M620.zip");
    ASSERT_TRUE(ziptest::writeZip(zip, {ziptest::file("PKG_M620/DATA_M620/Config.xml", "<Config/>")}));

    ASSERT_TRUE(ArchiveExtractor::extract(zip, root.path()));

    EXPECT_EQ(ziptest::treeOf(root.path()), (QStringList{"PKG_M620", "PKG_M620.zip", "PKG_M620/DATA_M620",
                                                         "PKG_M620/DATA_M620/Config.xml"}));
}

} // namespace
