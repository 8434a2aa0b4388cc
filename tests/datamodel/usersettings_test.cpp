#include "appfolders.h"
#include "datamodel/usersettings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Measure = UserSettings::Measure;

// Points the application-data location at a temporary folder for the test's lifetime.
class UserSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        m_previousDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path()));
    }

    void TearDown() override
    {
        if (m_hadDataHome)
            qputenv("XDG_DATA_HOME", m_previousDataHome);
        else
            qunsetenv("XDG_DATA_HOME");
    }

    QTemporaryDir m_dir;
    bool m_hadDataHome = false;
    QByteArray m_previousDataHome;
};

TEST_F(UserSettingsTest, OpensTheUserSettingsFileInTheDataLocation)
{
    const UserSettings settings;
    EXPECT_EQ(settings.filePath(), AppFolders::userSettingsFile());
    EXPECT_TRUE(settings.filePath().startsWith(m_dir.path())) << settings.filePath().toStdString();
}

TEST_F(UserSettingsTest, MissingFileReadsFalseAndZero)
{
    const UserSettings settings;
    for (Measure measure : {Measure::Cpu, Measure::Gpu, Measure::Memory}) {
        EXPECT_FALSE(settings.check(measure));
        EXPECT_EQ(settings.normal(measure), 0);
        EXPECT_EQ(settings.level(measure), 0);
    }
    EXPECT_FALSE(QFile::exists(AppFolders::userSettingsFile()));
}

TEST_F(UserSettingsTest, WrittenValuesReachTheFileUnderTheirOwnKeys)
{
    const struct
    {
        Measure measure;
        const char *group;
        UserSettings::Alarm alarm;
    } rows[] = {
        {Measure::Cpu, "CPU", {true, 61, 81}},
        {Measure::Gpu, "GPU", {false, 62, 82}},
        {Measure::Memory, "Memory", {true, 63, 83}},
    };
    {
        UserSettings settings;
        for (const auto &row : rows)
            settings.setAlarm(row.measure, row.alarm);
        // Released without an explicit sync: the destructor flushes.
    }

    const QString path = AppFolders::userSettingsFile();
    ASSERT_TRUE(QFile::exists(path));
    // Other readers use the keys with a leading slash; Qt treats both spellings alike.
    const QSettings raw(path, QSettings::IniFormat);
    const UserSettings reread;
    for (const auto &row : rows) {
        const QString group = QStringLiteral("/") + QLatin1String(row.group);
        EXPECT_EQ(raw.value(group + QStringLiteral("/check")).toBool(), row.alarm.check) << row.group;
        EXPECT_EQ(raw.value(group + QStringLiteral("/normal")).toInt(), row.alarm.normal) << row.group;
        EXPECT_EQ(raw.value(group + QStringLiteral("/level")).toInt(), row.alarm.level) << row.group;

        const UserSettings::Alarm alarm = reread.alarm(row.measure);
        EXPECT_EQ(alarm.check, row.alarm.check) << row.group;
        EXPECT_EQ(alarm.normal, row.alarm.normal) << row.group;
        EXPECT_EQ(alarm.level, row.alarm.level) << row.group;
    }
}

TEST_F(UserSettingsTest, SyncMakesValuesVisibleToAnotherReaderAtOnce)
{
    UserSettings writer;
    writer.setCheck(Measure::Gpu, true);
    writer.setNormal(Measure::Gpu, 55);
    writer.setLevel(Measure::Gpu, 77);
    ASSERT_TRUE(writer.sync());

    const UserSettings reader;
    EXPECT_TRUE(reader.check(Measure::Gpu));
    EXPECT_EQ(reader.normal(Measure::Gpu), 55);
    EXPECT_EQ(reader.level(Measure::Gpu), 77);
    EXPECT_FALSE(reader.check(Measure::Cpu));
}

TEST_F(UserSettingsTest, SyncReportsAnUnwritableFile)
{
    // A regular file where the folder should be makes the write fail.
    QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    UserSettings settings(m_dir.filePath(QStringLiteral("blocker/Config.ini")));
    settings.setLevel(Measure::Memory, 90);
    EXPECT_FALSE(settings.sync());
}

} // namespace
