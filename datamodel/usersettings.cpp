#include "datamodel/usersettings.h"

#include "appfolders.h"

#include <QtDebug>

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
    return m_settings.value(key(measure, "check")).toBool();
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

bool UserSettings::sync()
{
    m_settings.sync();
    m_pending = false;
    if (m_settings.status() == QSettings::NoError)
        return true;
    qWarning() << "user settings could not be written:" << m_settings.fileName() << m_settings.status();
    return false;
}
