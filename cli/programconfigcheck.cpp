#include "cli/programconfigcheck.h"

#include "datamodel/inforofconfig.h"
#include "filecipher/cryptrc2.h"
#include "package/packagekey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString ProgramConfigCheck::problem(const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("the program configuration %1 does not exist").arg(shown);
    if (info.isDir())
        return QStringLiteral("the program configuration %1 is a folder, not a file").arg(shown);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("the program configuration %1 cannot be read: %2")
            .arg(shown, file.errorString());
    file.close();
    bool readable = false;
    const QString key = InforOfConfig::packageKeyOf(path, &readable);
    if (!readable)
        return QStringLiteral("the program configuration %1 is not a readable INI file").arg(shown);
    if (key.isEmpty())
        return QStringLiteral("the program configuration %1 has no %2 (the image key)")
            .arg(shown, PackageKey::settingName());
    if (CryptRc2::keyFromHex(key).isEmpty())
        return QStringLiteral(
                   "%1 in the program configuration %2 is not 64 hex digits (it has %3 characters)")
            .arg(PackageKey::settingName(), shown)
            .arg(key.size());
    return QString();
}
