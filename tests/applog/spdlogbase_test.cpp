/*
 * Checks LG::SpdlogBase, which collects sinks through appendRotatingFileSink and appendConsoleSink
 * and builds its logger in setupLogger. Each test gets a fresh QTemporaryDir and SpdlogBase from
 * the fixture, so files and sinks do not carry over between tests. The tests fix the order of use:
 * sinks are appended first, setupLogger builds a logger named Kestrel from them, flush makes file
 * contents readable, and shutdownLogger drops the sinks while logger() stays non-null. A refused
 * sink is reported through a false return and lastError rather than an exception, and it is not
 * kept.
 */
#include "applog/spdlogbase.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using ::testing::EndsWith;
using ::testing::HasSubstr;

namespace {

// Date and time with milliseconds, thread id, level name, logger name, then the message; the
// regular expression in RotatingFileGetsLinesInItsPatternAndLevel mirrors it field for field.
const char *const kFilePattern = "%Y-%m-%d %H:%M:%S.%e [%t] [%l] [%n] %v";

// Returns the file's lines without their newlines; a missing or unreadable file gives an empty
// vector, so a count check fails instead of crashing.
std::vector<std::string> readLines(const std::string &path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class SpdlogBaseTest : public ::testing::Test
{
protected:
    // Absolute path of name inside the test's temporary folder, which is removed together with the
    // fixture.
    std::string path(const char *name) const
    {
        return m_dir.filePath(QString::fromLatin1(name)).toStdString();
    }

    QTemporaryDir m_dir;
    LG::SpdlogBase m_log;
};

TEST_F(SpdlogBaseTest, LoggerIsUsableBeforeSetupAndWithoutSinks)
{
    // logger() must already be usable before setupLogger, and logging to it then must not throw.
    ASSERT_NE(m_log.logger(), nullptr);
    m_log.logger()->info("before setup");
    EXPECT_TRUE(m_log.setupLogger());
    ASSERT_NE(m_log.logger(), nullptr);
    EXPECT_EQ(m_log.logger()->name(), "Kestrel");
    // No sink was appended, so the built logger has none and the error logged below goes nowhere.
    EXPECT_TRUE(m_log.logger()->sinks().empty());
    m_log.logger()->error("no sink at all");
    m_log.flush();
}

TEST_F(SpdlogBaseTest, RotatingFileGetsLinesInItsPatternAndLevel)
{
    // 10485760 bytes is 10 MiB per file with 50 files kept; level 0 (trace) lets every message
    // through.
    ASSERT_TRUE(m_log.appendRotatingFileSink(0, kFilePattern, path("Kestrel"), 10485760, 50));
    ASSERT_TRUE(m_log.appendRotatingFileSink(3, "%v", path("Warnings"), 10485760, 50));
    ASSERT_TRUE(m_log.setupLogger());
    m_log.logger()->debug("value {} here", 42);
    m_log.logger()->warn("second");
    // Without flush the lines may still sit in the sink's buffer, and readLines would see fewer of
    // them.
    m_log.flush();

    // No extension is added to the file name.
    const auto lines = readLines(path("Kestrel"));
    ASSERT_EQ(lines.size(), 2u);
    const QRegularExpression line(QStringLiteral(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[\d+\] \[debug\] \[Kestrel\] value 42 here$)"));
    EXPECT_TRUE(line.match(QString::fromStdString(lines[0])).hasMatch()) << lines[0];
    EXPECT_THAT(lines[1], EndsWith("] [warning] [Kestrel] second"));
    // Level 3 (warn) keeps only the warning.
    EXPECT_EQ(readLines(path("Warnings")), std::vector<std::string>{"second"});
}

TEST_F(SpdlogBaseTest, FileRotatesAtTheSizeAndKeepsTheCount)
{
    const uint64_t maxSize = 1000;
    ASSERT_TRUE(m_log.appendRotatingFileSink(0, "%v", path("Kestrel"), maxSize, 2));
    ASSERT_TRUE(m_log.setupLogger());
    // Each message is 99 characters plus a newline, so 100 lines write about 10000 bytes, ten
    // times maxSize, which is enough to fill both kept backups and to drop older ones.
    const std::string text(99, 'x');
    for (int i = 0; i < 100; ++i)
        m_log.logger()->info(text);
    m_log.flush();

    // With maxFiles 2, the current file and two numbered backups remain; a third backup must not
    // exist.
    for (const char *name : {"Kestrel", "Kestrel.1", "Kestrel.2"}) {
        const QFileInfo file(QString::fromStdString(path(name)));
        EXPECT_TRUE(file.exists()) << name;
        EXPECT_LE(static_cast<uint64_t>(file.size()), maxSize) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path("Kestrel.3"))));
}

TEST_F(SpdlogBaseTest, ShutdownKeepsWrittenLinesAndLeavesAUsableLogger)
{
    ASSERT_TRUE(m_log.appendRotatingFileSink(0, "%v", path("Kestrel"), 10485760, 50));
    ASSERT_TRUE(m_log.setupLogger());
    m_log.logger()->info("kept");
    // shutdownLogger must keep what was logged before it: "kept" reaches the file, while the line
    // logged afterwards does not.
    m_log.shutdownLogger();
    ASSERT_NE(m_log.logger(), nullptr);
    EXPECT_TRUE(m_log.logger()->sinks().empty());
    m_log.logger()->info("after shutdown");
    m_log.flush();
    EXPECT_EQ(readLines(path("Kestrel")), std::vector<std::string>{"kept"});
    // A second set-up starts from no sinks, not from the old ones.
    ASSERT_TRUE(m_log.setupLogger());
    EXPECT_TRUE(m_log.logger()->sinks().empty());
}

// One refused rotating-sink request: its arguments and a fragment expected in lastError.
struct SinkFailure
{
    const char *name;
    int level;
    const char *file; // relative to the test folder; "plain/..." lies under a regular file
    uint64_t maxSize;
    uint64_t maxFiles;
    const char *errorPart;
};

// Each row breaks only one argument and keeps the others valid, so the error names that argument.
// spdlog levels run from 0 (trace) to 6 (off), so 7 and -1 fall outside that range.
const SinkFailure kSinkFailures[] = {
    {"FolderIsAFile", 0, "plain/Kestrel", 10485760, 50, "Kestrel"},
    {"ZeroSize", 0, "Kestrel", 0, 50, "max_size"},
    {"TooManyFiles", 0, "Kestrel", 10485760, 200001, "max_files"},
    {"LevelTooHigh", 7, "Kestrel", 10485760, 50, "level"},
    {"NegativeLevel", -1, "Kestrel", 10485760, 50, "level"},
};

class SpdlogBaseFailureTest : public SpdlogBaseTest, public ::testing::WithParamInterface<SinkFailure>
{
};

TEST_P(SpdlogBaseFailureTest, RotatingSinkFailureIsReturnedNotThrown)
{
    const SinkFailure &c = GetParam();
    // An empty regular file named plain means that a path under it cannot be created as a folder,
    // which the FolderIsAFile row relies on.
    QFile plain(QString::fromStdString(path("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    EXPECT_FALSE(m_log.appendRotatingFileSink(c.level, kFilePattern, path(c.file), c.maxSize, c.maxFiles));
    EXPECT_THAT(m_log.lastError(), HasSubstr(c.errorPart));
    // Nothing half-made was kept; the logger still builds and logs.
    ASSERT_TRUE(m_log.setupLogger());
    EXPECT_TRUE(m_log.logger()->sinks().empty());
    m_log.logger()->info("still fine");
}

INSTANTIATE_TEST_SUITE_P(SinkFailures, SpdlogBaseFailureTest, ::testing::ValuesIn(kSinkFailures),
                         [](const ::testing::TestParamInfo<SinkFailure> &info) { return info.param.name; });

TEST_F(SpdlogBaseTest, ConsoleSinkRejectsABadLevelOnly)
{
    // 9 lies outside spdlog's level range and the pattern is valid, so only the level can be
    // refused.
    EXPECT_FALSE(m_log.appendConsoleSink(9, "%v"));
    EXPECT_THAT(m_log.lastError(), HasSubstr("level"));
    // %^ and %$ mark the coloured range of the pattern; with a valid level the sink is accepted,
    // which leaves exactly one sink on the logger.
    EXPECT_TRUE(m_log.appendConsoleSink(0, "%^%H:%M:%S.%e [%t] [%l] [%n] %v%$"));
    ASSERT_TRUE(m_log.setupLogger());
    EXPECT_EQ(m_log.logger()->sinks().size(), 1u);
}

} // namespace
