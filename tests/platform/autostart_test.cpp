// The session start entry that starts the program hidden in the tray.
#include "platform/autostart.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct ExecCase
{
    const char *name;
    const char *path;
    const char *expected;
};

class AutostartExecLine : public ::testing::TestWithParam<ExecCase>
{
};

TEST_P(AutostartExecLine, QuotesPerDesktopEntryRules)
{
    EXPECT_EQ(Autostart::execLine(QString::fromUtf8(GetParam().path)).toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AutostartExecLine,
    ::testing::Values(ExecCase{"plain", "/opt/kestrel/kestrel", "/opt/kestrel/kestrel 1"},
                      ExecCase{"space", "/opt/my tools/kestrel", "\"/opt/my tools/kestrel\" 1"},
                      ExecCase{"dollar", "/opt/a$b/kestrel", "\"/opt/a\\\\$b/kestrel\" 1"},
                      ExecCase{"quote", "/opt/a\"b/kestrel", "\"/opt/a\\\\\"b/kestrel\" 1"},
                      ExecCase{"backslash", "/opt/a\\b/kestrel", "\"/opt/a\\\\\\\\b/kestrel\" 1"}),
    [](const ::testing::TestParamInfo<ExecCase> &info) { return std::string(info.param.name); });

TEST(AutostartTest, WritesEntryUnderTheConfigHome)
{
    QTemporaryDir home;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());

    EXPECT_EQ(Autostart::entryPath(), home.path() + "/autostart/kestrel.desktop");
    ASSERT_TRUE(Autostart::write("/opt/kestrel/kestrel"));
    ASSERT_TRUE(Autostart::write("/opt/kestrel/kestrel")); // rewritten on every start
    QFile entry(Autostart::entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nExec=/opt/kestrel/kestrel 1\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nType=Application\n"));

    qputenv("XDG_CONFIG_HOME", saved);
}

TEST(AutostartTest, UnwritableLocationFails)
{
    QTemporaryDir home;
    QFile blocker(home.filePath("autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    EXPECT_FALSE(Autostart::write("/opt/kestrel/kestrel"));
    qputenv("XDG_CONFIG_HOME", saved);
}

} // namespace
