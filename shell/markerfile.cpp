#include "shell/markerfile.h"

#include "common/appfolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

QString MarkerFile::path()
{
    const QString local = QStringLiteral("./flag.txt");
    const QFileInfo folder(QDir::currentPath());
    if (folder.isWritable() || QFileInfo(local).isWritable())
        return local;
    return QDir(AppFolders::runtimeFolder()).filePath(QStringLiteral("kestrel-flag.txt"));
}

QString MarkerFile::markerLine(const QDateTime &when)
{
    return when.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz ddd")) + QLatin1Char('\n');
}

bool MarkerFile::stamp(const QString &filePath, const QDateTime &when)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out << markerLine(when);
    out.flush();
    file.close();
    return true;
}

bool MarkerFile::ensureExists(const QString &filePath)
{
    if (QFileInfo::exists(filePath))
        return true;
    QFile file(filePath);
    return file.open(QIODevice::WriteOnly | QIODevice::Append);
}
