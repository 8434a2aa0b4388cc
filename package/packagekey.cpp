/*
 * Reads the 32-byte image key from an INI file; fromProgramConfig only supplies the program
 * configuration's path.
 */
#include "package/packagekey.h"

#include "common/appfolders.h"
#include "filecipher/cryptrc2.h"

#include <QDebug>
#include <QFileInfo>
#include <QSettings>

QByteArray PackageKey::fromConfig(const QString &iniPath)
{
    // Checked first because QSettings on a missing file just yields no values; this gives the
    // missing file its own log line.
    if (!QFileInfo(iniPath).isFile()) {
        qWarning().noquote() << "image key: configuration" << iniPath << "not found";
        return QByteArray();
    }
    const QSettings settings(iniPath, QSettings::IniFormat);
    // An empty result is the only failure sign; the log names the setting and file, never the
    // value.
    const QByteArray key = CryptRc2::keyFromHex(settings.value(settingName()).toString().trimmed());
    if (key.isEmpty())
        qWarning().noquote() << "image key:" << settingName() << "in" << iniPath
                             << "is missing or not 64 hex digits";
    return key;
}

QByteArray PackageKey::fromProgramConfig()
{
    return fromConfig(AppFolders::programConfigFile());
}
