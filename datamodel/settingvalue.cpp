#include "datamodel/settingvalue.h"

#include <QStringList>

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

} // namespace SettingValue
