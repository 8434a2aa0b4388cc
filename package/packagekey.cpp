#include "package/packagekey.h"

#include "filecipher/cryptrc2.h"

#include <QDebug>
#include <QFileInfo>

QByteArray PackageKey::fromConfig(const QString &iniPath)
{
    if (!QFileInfo(iniPath).isFile()) {
        qWarning().noquote() << "image key: configuration" << iniPath << "not found";
        return QByteArray();
    }
    const QByteArray key = CryptRc2::keyFromHex(InforOfConfig::packageKeyOf(iniPath));
    if (key.isEmpty())
        qWarning().noquote() << "image key:" << settingName() << "in" << iniPath
                             << "is missing or not 64 hex digits";
    return key;
}

QByteArray PackageKey::fromProgramConfig()
{
    return fromConfig(InforOfConfig::defaultPath());
}
