#include "datamodel/usersettings.h"

#include "common/appfolders.h"
#include "datamodel/inforofconfig.h"
#include "datamodel/settingvalue.h"

#include <QtDebug>

#include <algorithm>

UserSettings::UserSettings() : UserSettings(AppFolders::userSettingsFile()) {}

UserSettings::UserSettings(const QString &filePath) : m_settings(filePath, QSettings::IniFormat) {}

UserSettings::~UserSettings()
{
    // A reader that wrote nothing has nothing to flush (and no write error to report).
    if (m_pending)
        sync();
}

QString UserSettings::group(Measure measure)
{
    switch (measure) {
    case Measure::Cpu:
        return QStringLiteral("CPU");
    case Measure::Gpu:
        return QStringLiteral("GPU");
    case Measure::Memory:
        return QStringLiteral("Memory");
    }
    return QString();
}

QString UserSettings::key(Measure measure, const char *name)
{
    return group(measure) + QLatin1Char('/') + QLatin1String(name);
}

bool UserSettings::check(Measure measure) const
{
    return SettingValue::boolSetting(m_settings, key(measure, "check"), false);
}

int UserSettings::normal(Measure measure) const
{
    return m_settings.value(key(measure, "normal")).toInt();
}

int UserSettings::level(Measure measure) const
{
    return m_settings.value(key(measure, "level")).toInt();
}

UserSettings::Alarm UserSettings::alarm(Measure measure) const
{
    Alarm result;
    result.check = check(measure);
    result.normal = normal(measure);
    result.level = level(measure);
    return result;
}

UserSettings::Alarm UserSettings::withinLimits(const Alarm &alarm)
{
    Alarm bounded = alarm;
    bounded.normal = std::clamp(alarm.normal, kMinPercent, kMaxPercent);
    bounded.level = std::clamp(alarm.level, std::min(bounded.normal + 1, kMaxPercent), kMaxPercent);
    return bounded;
}

UserSettings::Alarm UserSettings::programDefault(Measure measure, const QString &programConfigFile)
{
    return programDefault(measure, InforOfConfig(programConfigFile));
}

UserSettings::Alarm UserSettings::programDefault(Measure measure, const InforOfConfig &config)
{
    Alarm alarm;
    switch (measure) {
    case Measure::Cpu:
        alarm = Alarm{config.cpuCheck(), config.cpuNormal(), config.cpuLevel()};
        break;
    case Measure::Gpu:
        alarm = Alarm{config.gpuCheck(), config.gpuNormal(), config.gpuLevel()};
        break;
    case Measure::Memory:
        alarm = Alarm{config.memoryCheck(), config.memoryNormal(), config.memoryLevel()};
        break;
    }
    return withinLimits(alarm);
}

UserSettings::Alarm UserSettings::alarm(Measure measure, const Alarm &fallback, QStringList *repairs) const
{
    const Alarm bounds = withinLimits(fallback);
    auto note = [&](const char *name, const QString &what) {
        if (repairs)
            repairs->append(QStringLiteral("%1: %2 %3").arg(m_settings.fileName(), key(measure, name), what));
    };

    Alarm result = bounds;
    const QVariant check = m_settings.value(key(measure, "check"));
    if (check.isValid()) {
        if (const std::optional<bool> value = SettingValue::toBool(check))
            result.check = *value;
        else
            note("check", QStringLiteral("\"%1\" is not true or false; using %2")
                              .arg(SettingValue::describe(check),
                                   bounds.check ? QStringLiteral("true") : QStringLiteral("false")));
    }

    auto readPercent = [&](const char *name, int fallbackValue, int *target) {
        const QVariant raw = m_settings.value(key(measure, name));
        if (!raw.isValid())
            return;
        if (const std::optional<int> value = SettingValue::toInt(raw))
            *target = *value;
        else
            note(name, QStringLiteral("\"%1\" is not a number; using %2")
                           .arg(SettingValue::describe(raw))
                           .arg(fallbackValue));
    };
    readPercent("normal", bounds.normal, &result.normal);
    readPercent("level", bounds.level, &result.level);

    const Alarm bounded = withinLimits(result);
    if (bounded.normal != result.normal)
        note("normal", QStringLiteral("%1 is outside %2..%3; using %4")
                           .arg(result.normal)
                           .arg(kMinPercent)
                           .arg(kMaxPercent)
                           .arg(bounded.normal));
    if (bounded.level != result.level)
        note("level", QStringLiteral("%1 is outside %2..%3 (above the first-level threshold); using %4")
                          .arg(result.level)
                          .arg(std::min(bounded.normal + 1, kMaxPercent))
                          .arg(kMaxPercent)
                          .arg(bounded.level));
    return bounded;
}

void UserSettings::setCheck(Measure measure, bool check)
{
    m_settings.setValue(key(measure, "check"), check);
    m_pending = true;
}

void UserSettings::setNormal(Measure measure, int percent)
{
    m_settings.setValue(key(measure, "normal"), percent);
    m_pending = true;
}

void UserSettings::setLevel(Measure measure, int percent)
{
    m_settings.setValue(key(measure, "level"), percent);
    m_pending = true;
}

void UserSettings::setAlarm(Measure measure, const Alarm &alarm)
{
    setCheck(measure, alarm.check);
    setNormal(measure, alarm.normal);
    setLevel(measure, alarm.level);
}

QString UserSettings::lastPackage() const
{
    return m_settings.value(QStringLiteral("Upgrade/lastPackage")).toString();
}

void UserSettings::setLastPackage(const QString &path)
{
    m_settings.setValue(QStringLiteral("Upgrade/lastPackage"), path);
    m_pending = true;
}

bool UserSettings::sync()
{
    m_settings.sync();
    m_pending = false;
    if (m_settings.status() == QSettings::NoError)
        return true;
    qWarning() << "user settings could not be written:" << m_settings.fileName() << m_settings.status();
    return false;
}
