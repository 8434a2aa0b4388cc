#pragma once

#include "datamodel/inforofconfig.h"

#include <QByteArray>
#include <QString>

// The key of the encrypted firmware images: the setting "Package/key" of the program
// configuration, 64 hex digits. The key is never logged.
class PackageKey
{
public:
    static QString settingName() { return QLatin1String(InforOfConfig::Key::PackageKey); }

    // The 32-byte key from the INI file at iniPath; empty, with a log line, when the file
    // or the setting is missing or the setting is not 64 hex digits.
    static QByteArray fromConfig(const QString &iniPath);
    // The same from the program configuration (AppFolders::programConfigFile()).
    static QByteArray fromProgramConfig();
};
