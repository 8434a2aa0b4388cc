#include "common/appfolders.h"
#include "datamodel/settingvalue.h"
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

// What the reports send for one measure, from what the user file holds (nothing: the key
// line is left out), with the program configuration's 1 / 60 / 80 as fallback.
TEST_F(UserSettingsTest, ReportedValuesStayWithinThePageLimitsAndFallBackToTheProgramConfiguration)
{
    const struct
    {
        const char *name;
        const char *lines; // the [CPU] group's lines
        UserSettings::Alarm expected;
        QStringList repairedKeys; // keys named by a repair
    } rows[] = {
        {"no file entries", "", {true, 60, 80}, {}},
        {"saved values", "check=false\nnormal=40\nlevel=50\n", {false, 40, 50}, {}},
        {"every boolean spelling", "check=Off\nnormal=40\nlevel=50\n", {false, 40, 50}, {}},
        {"yes", "check=YES\n", {true, 60, 80}, {}},
        {"not a boolean", "check=maybe\nnormal=40\nlevel=50\n", {true, 40, 50}, {"CPU/check"}},
        {"negative normal", "normal=-50\nlevel=50\n", {true, 0, 50}, {"CPU/normal"}},
        {"huge level", "normal=40\nlevel=99999\n", {true, 40, 100}, {"CPU/level"}},
        {"level below normal", "normal=70\nlevel=20\n", {true, 70, 71}, {"CPU/level"}},
        {"normal at the top", "normal=100\nlevel=100\n", {true, 100, 100}, {}},
        {"not a number", "normal=sixty\nlevel=9x\n", {true, 60, 80}, {"CPU/normal", "CPU/level"}},
        {"only normal saved, above the default level", "normal=90\n", {true, 90, 91}, {"CPU/level"}},
    };
    const UserSettings::Alarm fallback{true, 60, 80};
    for (const auto &row : rows) {
        const QString path = m_dir.filePath(QStringLiteral("%1.ini").arg(QLatin1String(row.name)));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[CPU]\n") + row.lines);
        file.close();

        const UserSettings settings(path);
        QStringList repairs;
        const UserSettings::Alarm alarm = settings.alarm(Measure::Cpu, fallback, &repairs);
        EXPECT_EQ(alarm.check, row.expected.check) << row.name;
        EXPECT_EQ(alarm.normal, row.expected.normal) << row.name;
        EXPECT_EQ(alarm.level, row.expected.level) << row.name;
        ASSERT_EQ(repairs.size(), row.repairedKeys.size()) << row.name << ": " << repairs.join("; ").toStdString();
        for (int i = 0; i < repairs.size(); ++i) {
            EXPECT_TRUE(repairs.at(i).contains(row.repairedKeys.at(i))) << repairs.at(i).toStdString();
            EXPECT_TRUE(repairs.at(i).startsWith(path)) << repairs.at(i).toStdString();
        }
    }
}

TEST_F(UserSettingsTest, ProgramDefaultsAreTheProgramConfigurationsValuesWithinTheLimits)
{
    const QString path = m_dir.filePath(QStringLiteral("program.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[CPU]\ncheck=true\nnormal=60\nlevel=80\n[GPU]\ncheck=false\nnormal=120\nlevel=130\n");
    file.close();

    const UserSettings::Alarm cpu = UserSettings::programDefault(Measure::Cpu, path);
    EXPECT_TRUE(cpu.check);
    EXPECT_EQ(cpu.normal, 60);
    EXPECT_EQ(cpu.level, 80);
    const UserSettings::Alarm gpu = UserSettings::programDefault(Measure::Gpu, path);
    EXPECT_FALSE(gpu.check);
    EXPECT_EQ(gpu.normal, 100);
    EXPECT_EQ(gpu.level, 100);
    // Nothing configured: off, and the thresholds at the bottom of their ranges.
    const UserSettings::Alarm memory = UserSettings::programDefault(Measure::Memory, path);
    EXPECT_FALSE(memory.check);
    EXPECT_EQ(memory.normal, 0);
    EXPECT_EQ(memory.level, 1);
}

TEST(SettingValueTest, BooleansAndNumbersAreReadStrictly)
{
    const struct
    {
        QVariant value;
        std::optional<bool> boolean;
        std::optional<int> number;
    } rows[] = {
        {QStringLiteral("true"), true, std::nullopt},   {QStringLiteral("FALSE"), false, std::nullopt},
        {QStringLiteral(" Yes "), true, std::nullopt},  {QStringLiteral("no"), false, std::nullopt},
        {QStringLiteral("oN"), true, std::nullopt},     {QStringLiteral("off"), false, std::nullopt},
        {QStringLiteral("1"), true, 1},                 {QStringLiteral("0"), false, 0},
        {QStringLiteral("maybe"), std::nullopt, std::nullopt},
        {QStringLiteral("disabled"), std::nullopt, std::nullopt},
        {QStringLiteral(""), std::nullopt, std::nullopt},
        {QStringLiteral("-50"), std::nullopt, -50},     {QStringLiteral("+7"), std::nullopt, 7},
        {QStringLiteral("2147483648"), std::nullopt, std::nullopt},
        {QStringLiteral("12abc"), std::nullopt, std::nullopt},
        {QStringList{QStringLiteral("1"), QStringLiteral("2")}, std::nullopt, std::nullopt},
        {QVariant(), std::nullopt, std::nullopt},
    };
    for (const auto &row : rows) {
        const std::string name = SettingValue::describe(row.value).toStdString();
        EXPECT_EQ(SettingValue::toBool(row.value), row.boolean) << name;
        EXPECT_EQ(SettingValue::toInt(row.value), row.number) << name;
    }
}

} // namespace
