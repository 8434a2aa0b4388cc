// The marker file that a second start stamps and the running instance watches.
#include "shell/markerfile.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks MarkerFile's line format and how stamp and ensureExists treat a file on disk, each test
// in its own QTemporaryDir. stamp writes the marker line over the start of the file, creates the
// file when it is missing and returns false when the path cannot be opened; ensureExists creates
// the file without changing content that is already there.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(MarkerFileTest, LineHasTheMarkerFormat)
{
    const QDateTime when(QDate(2026, 3, 7), QTime(9, 5, 4, 12));
    const QString line = MarkerFile::markerLine(when);
    // For 7 March 2026 at 09:05:04.012 the line begins 2026.03.07 09:05:04.012, with milliseconds
    // padded to three digits, and one more field follows the space.
    EXPECT_TRUE(line.startsWith(QStringLiteral("2026.03.07 09:05:04.012 "))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QLatin1Char('\n')));
    EXPECT_EQ(line.count(QLatin1Char('\n')), 1);
}

TEST(MarkerFileTest, StampCreatesAMissingFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("flag.txt");
    ASSERT_TRUE(MarkerFile::stamp(path));
    const QString text = QString::fromUtf8(readAll(path));
    EXPECT_TRUE(
        QRegularExpression(R"(^\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d\.\d{3} \S+\n$)").match(text).hasMatch())
        << text.toStdString();
}

TEST(MarkerFileTest, StampWritesAtTheStartWithoutTruncating)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("flag.txt");
    const QByteArray old(100, 'x');
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5, 6));
    ASSERT_TRUE(MarkerFile::stamp(path, when));
    const QByteArray text = readAll(path);
    const QByteArray line = MarkerFile::markerLine(when).toUtf8();
    // Stamping a 100-byte file keeps its size: the line's bytes replace the first bytes, and the x
    // bytes after them stay as they were.
    EXPECT_EQ(text.size(), old.size());
    EXPECT_TRUE(text.startsWith(line));
    EXPECT_EQ(text.mid(line.size()), old.mid(line.size()));
}

TEST(MarkerFileTest, UnopenableFileIsNotStamped)
{
    QTemporaryDir dir;
    // The missing folders are not created, so the open fails and stamp returns false.
    EXPECT_FALSE(MarkerFile::stamp(dir.filePath("no/such/folder/flag.txt")));
}

TEST(MarkerFileTest, EnsureExistsKeepsContent)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("flag.txt");
    ASSERT_TRUE(MarkerFile::ensureExists(path));
    EXPECT_TRUE(QFile::exists(path));
    ASSERT_TRUE(MarkerFile::stamp(path));
    const QByteArray before = readAll(path);
    // A second call on a file that exists and is already stamped must leave its bytes unchanged.
    ASSERT_TRUE(MarkerFile::ensureExists(path));
    EXPECT_EQ(readAll(path), before);
}

} // namespace
