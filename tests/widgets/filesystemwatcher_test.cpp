// The file watcher: change logging for directories, a signal for watched files.
#include "support/messagecapture.h"
#include "widgets/filesystemwatcher.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

void touch(const QString &path, const QByteArray &content = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.write(content);
}

class FileSystemWatcherTest : public ::testing::Test
{
protected:
    // Waits until the watcher has reported the directory change and returns the
    // change lines it logged.
    QStringList changeLines()
    {
        (void)QTest::qWaitFor([&] { return !capture.startingWith("Directory updated: ").isEmpty(); }, 5000);
        QTest::qWait(200); // let a second notification for the same change settle
        QStringList lines;
        for (const QString &m : capture.messages()) {
            if (m.startsWith("File Renamed from ") || m.startsWith("New Files/Dirs added: ") ||
                m.startsWith("Files/Dirs deleted: "))
                lines.append(m);
        }
        return lines;
    }

    QTemporaryDir dir;
    MessageCapture capture;
    FileSystemWatcher watcher;
};

TEST_F(FileSystemWatcherTest, RenameLogsExactlyOneRenameLine)
{
    touch(dir.filePath("a.bin"));
    watcher.addWatchPath(dir.path());
    ASSERT_TRUE(QDir(dir.path()).rename("a.bin", "b.bin"));
    const QStringList lines = changeLines();
    ASSERT_EQ(lines.size(), 1) << lines.join('|').toStdString();
    EXPECT_EQ(lines.first(), QStringLiteral("File Renamed from a.bin to b.bin"));
}

// The next two cases make all their changes before the event loop runs, then report
// them at once, so the outcome does not depend on how notifications are batched.
TEST_F(FileSystemWatcherTest, TwoAddedFilesLogOneLineWithBoth)
{
    watcher.addWatchPath(dir.path());
    touch(dir.filePath("one.txt"));
    touch(dir.filePath("two.txt"));
    watcher.directoryUpdated(dir.path());
    const QStringList lines = changeLines();
    ASSERT_EQ(lines.size(), 1) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.first().startsWith("New Files/Dirs added: "));
    EXPECT_TRUE(lines.first().contains("one.txt"));
    EXPECT_TRUE(lines.first().contains("two.txt"));
}

TEST_F(FileSystemWatcherTest, OneAddedTwoDeletedLogsNothing)
{
    touch(dir.filePath("old1"));
    touch(dir.filePath("old2"));
    watcher.addWatchPath(dir.path());
    QFile::remove(dir.filePath("old1"));
    QFile::remove(dir.filePath("old2"));
    touch(dir.filePath("new1"));
    watcher.directoryUpdated(dir.path());
    EXPECT_TRUE(changeLines().isEmpty());
}

TEST_F(FileSystemWatcherTest, WatchedFileChangeIsSignalled)
{
    const QString path = dir.filePath("flag.txt");
    touch(path);
    QSignalSpy changed(&watcher, &FileSystemWatcher::signalFileChange);
    watcher.addWatchPath(path);
    touch(path, "more");
    ASSERT_TRUE(changed.wait(5000));
    const QStringList updated = capture.startingWith("The file flag.txt at path ");
    ASSERT_FALSE(updated.isEmpty());
    EXPECT_EQ(updated.first(), QStringLiteral("The file flag.txt at path %1 is updated").arg(dir.path()));
    EXPECT_FALSE(capture.startingWith("Add to watch: ").isEmpty());
}

} // namespace
