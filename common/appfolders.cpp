#include "common/appfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString appDataLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString dropLastComponent(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    const int cut = clean.lastIndexOf(QLatin1Char('/'));
    return cut > 0 ? clean.left(cut) : clean;
}

} // namespace

QString AppFolders::roamingRoot()
{
    QString root = dropLastComponent(appDataLocation());
    if (!QCoreApplication::organizationName().isEmpty())
        root = dropLastComponent(root);
    return root;
}

QString AppFolders::logFolder()
{
    return QDir::toNativeSeparators(roamingRoot() + QStringLiteral("/Kelvanto/Kestrel/log"));
}

QString AppFolders::mainLogFile()
{
    return logFolder() + QDir::separator() + QStringLiteral("Kestrel");
}

QString AppFolders::deviceLogFile()
{
    return logFolder() + QDir::separator() + QStringLiteral("MCU");
}

QString AppFolders::programDataFolder()
{
    const QString location = appDataLocation();
    const QString name = QCoreApplication::applicationName();
    const int at = name.isEmpty() ? -1 : location.lastIndexOf(name, -1, Qt::CaseSensitive);
    if (at >= 0)
        return location.left(at) + organisationName() + QLatin1Char('/') + name;
    return location + QDir::separator() + organisationName() + QLatin1Char('/') + name;
}

QString AppFolders::dumpFolder()
{
    return QStringLiteral("%1/dump").arg(programDataFolder());
}

QString AppFolders::userSettingsFile()
{
    return appDataLocation() + QStringLiteral("/Config.ini");
}

QString AppFolders::runtimeFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}

QString AppFolders::programFilesFolder()
{
    const QDir bin(QCoreApplication::applicationDirPath());
    if (QFileInfo::exists(bin.filePath(QStringLiteral("Config/Config.ini"))))
        return bin.absolutePath();
    const QString installed = QDir::cleanPath(bin.filePath(QStringLiteral("../share/kestrel")));
    if (QFileInfo::exists(installed + QStringLiteral("/Config/Config.ini")))
        return installed;
    return bin.absolutePath();
}

QString AppFolders::programConfigFile()
{
    const QString overridden = qEnvironmentVariable("KESTREL_CONFIG");
    return overridden.isEmpty() ? QStringLiteral("./Config/Config.ini") : overridden;
}
