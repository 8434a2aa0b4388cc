#include "platform/adapterfactory.h"

#include "platform/simadapter.h"

#include <QSettings>
#include <QStringList>

std::unique_ptr<Adapter> AdapterFactory::create(const QString &setting, QString *error)
{
    const QString value = setting.trimmed();
    QString reason;
    if (value.isEmpty() || value.compare(QLatin1String(kFtdiSetting), Qt::CaseInsensitive) == 0) {
        reason = QStringLiteral("the FT232R adapter backend is not available in this build");
    } else if (value.startsWith(QLatin1String(kSimPrefix))) {
        const QString path = value.mid(int(qstrlen(kSimPrefix)));
        if (!path.isEmpty()) {
            return std::make_unique<SimAdapter>(path);
        }
        reason = QStringLiteral("%1 \"%2\" names no socket path").arg(QLatin1String(kSettingKey), setting);
    } else {
        reason = QStringLiteral("%1 \"%2\" is not a known adapter (use \"ftdi\" or \"sim:<socket path>\")")
                     .arg(QLatin1String(kSettingKey), setting);
    }
    if (error) {
        *error = reason;
    }
    return nullptr;
}

QString AdapterFactory::settingFrom(const QString &configPath)
{
    const QSettings settings(configPath, QSettings::IniFormat);
    const QVariant value = settings.value(QLatin1String(kSettingKey));
    // An unquoted value with a comma comes back as a list; a socket path may hold one.
    if (value.type() == QVariant::StringList) {
        return value.toStringList().join(QLatin1Char(','));
    }
    return value.toString();
}
