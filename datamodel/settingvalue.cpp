#include "datamodel/settingvalue.h"

#include <QSet>
#include <QSettings>
#include <QStringList>
#include <QtDebug>

#include <mutex>

namespace SettingValue {

QString describe(const QVariant &value)
{
    // An unquoted value with a comma comes back from QSettings as a list.
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

std::optional<bool> toBool(const QVariant &value)
{
    if (value.type() == QVariant::Bool)
        return value.toBool();
    if (value.type() != QVariant::String && value.type() != QVariant::ByteArray)
        return std::nullopt;
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("yes") || text == QLatin1String("on") ||
        text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("no") || text == QLatin1String("off") ||
        text == QLatin1String("0"))
        return false;
    return std::nullopt;
}

std::optional<int> toInt(const QVariant &value)
{
    if (value.type() == QVariant::Int)
        return value.toInt();
    if (value.type() != QVariant::String && value.type() != QVariant::ByteArray)
        return std::nullopt;
    bool ok = false;
    const int number = value.toString().trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return number;
}

bool boolSetting(const QSettings &settings, const QString &key, bool fallback, QString *problem)
{
    if (problem)
        problem->clear();
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return fallback;
    if (const std::optional<bool> read = toBool(value))
        return *read;
    const QString text = QStringLiteral("%1: %2=\"%3\" is not a boolean (true/false, yes/no, on/off, 1/0); "
                                        "using %4")
                             .arg(settings.fileName(), key, describe(value),
                                  fallback ? QStringLiteral("true") : QStringLiteral("false"));
    // Files are read again and again (the alarm reporters once per cycle, from their own
    // threads): each wrong value is logged once per process.
    static std::mutex loggedMutex;
    static QSet<QString> logged;
    bool first = false;
    {
        const std::lock_guard<std::mutex> lock(loggedMutex);
        first = !logged.contains(text);
        if (first)
            logged.insert(text);
    }
    if (first)
        qWarning().noquote() << text;
    if (problem)
        *problem = text;
    return fallback;
}

} // namespace SettingValue
