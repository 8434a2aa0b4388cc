/*
 * Checks the KLOG_* macros and LG::fileBaseName against the process-wide log. A fixture adds an
 * in-memory sink with the pattern "[%l] %v" and sets the logger up. Each test then compares
 * everything logged with the expected text: each message followed by a location suffix on its own
 * line.
 */
#include "applog/applogmacros.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>
#include <string>

namespace {

// The direct-logging macros write to the process-wide log; each test gives it a
// memory sink and shuts it down again, which leaves it as a fresh process has it.
class AppLogMacrosTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(m_out);
        sink->set_pattern("[%l] %v");
        ASSERT_TRUE(LG::SpdlogApplication::instance().appendSink(sink));
        ASSERT_TRUE(LG::SpdlogApplication::instance().setupLogger());
    }
    void TearDown() override { LG::SpdlogApplication::instance().shutdownLogger(); }

    std::string logged()
    {
        LG::SpdlogApplication::instance().flush();
        return m_out.str();
    }

    std::ostringstream m_out;
};

// Returns the line of KLOG_DEBUG, four lines above the return, so the four macros must stay on
// consecutive lines.
int logAtEveryLevel()
{
    KLOG_DEBUG("debug {}", 1);
    KLOG_INFO("info {} {}", "two", 2);
    KLOG_WARN("warn");
    // The doubled braces stay literal in the format and come out as "{literal}".
    KLOG_ERROR("error {{literal}} {}", 4.5);
    return __LINE__ - 4;
}

// This is the suffix the macros append: a space and a newline, then " //", the file's base name,
// the function, "()#", the line number and a final newline.
std::string suffix(const char *function, int line)
{
    return " \n //applogmacros_test.cpp:" + std::string(function) + "()#" + std::to_string(line) + ".\n";
}

TEST_F(AppLogMacrosTest, EveryLevelCarriesTheLocationSuffix)
{
    const int first = logAtEveryLevel();
    const std::string expected = "[debug] debug 1" + suffix("logAtEveryLevel", first) + //
                                 "[info] info two 2" + suffix("logAtEveryLevel", first + 1) +
                                 "[warning] warn" + suffix("logAtEveryLevel", first + 2) +
                                 "[error] error {literal} 4.5" + suffix("logAtEveryLevel", first + 3);
    EXPECT_EQ(logged(), expected);
}

// Braces inside an argument must reach the output as they are, not be read as a second format.
TEST_F(AppLogMacrosTest, ArgumentsAreNotFormattedTwice)
{
    const std::string braces = "{} and {0}";
    KLOG_INFO("{}", braces);
    const int line = __LINE__ - 1;
    EXPECT_EQ(logged(), "[info] {} and {0}" + suffix("TestBody", line));
}

// An unbalanced brace in a runtime format is logged as written instead of raising an exception out
// of the macro.
TEST_F(AppLogMacrosTest, BrokenFormatLogsTheFormatInsteadOfThrowing)
{
    KLOG_WARN(fmt::runtime("broken {"));
    const int line = __LINE__ - 1;
    EXPECT_EQ(logged(), "[warning] broken {" + suffix("TestBody", line));
}

// Both '/' and '\\' end a folder, and a path ending in a separator yields an empty name.
TEST(AppLogFileBaseName, DropsFoldersOfEitherKind)
{
    const struct
    {
        const char *path;
        const char *name;
    } cases[] = {
        {"/work/src/logsetup.cpp", "logsetup.cpp"},
        {"logsetup.cpp", "logsetup.cpp"},
        {"C:\\src\\applog\\x.cpp", "x.cpp"},
        {"mixed/dir\\y.h", "y.h"},
        {"folder/", ""},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(LG::fileBaseName(c.path), c.name) << c.path;
}

} // namespace
