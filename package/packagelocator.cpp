/*
 * Finds package files in a folder tree and unpacks package archives. findFiles searches breadth
 * first, skipping links and keeping only file names containing "M620"; findFilePath, findFilePaths
 * and FindFile wrap it. locate decides whether a folder holds a direct "Config.xml" or an archive
 * to unpack into the folder itself, and returns where the description then lies. UnCompressFiles
 * forwards to ArchiveExtractor with the private work folder.
 */
#include "package/packagelocator.h"

#include "package/packagereader.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Matched case-sensitively with contains, anywhere in the file name.
const QString kMarker = QStringLiteral("M620");

} // namespace

QString PackageLocator::findFilePath(const QString &strFilePath, const QString &strNameFilters)
{
    // value(0) gives an empty string when nothing matched.
    return findFiles(strFilePath, strNameFilters, true).value(0);
}

QStringList PackageLocator::findFilePaths(const QString &strFilePath, const QString &strNameFilters)
{
    return findFiles(strFilePath, strNameFilters, false);
}

QStringList PackageLocator::findFiles(const QString &strFilePath, const QString &strNameFilters,
                                      bool firstOnly)
{
    QStringList found;
    if (strFilePath.isEmpty() || strNameFilters.isEmpty())
        return found;
    // Filters split on semicolons or whitespace: "*.zip; *.ZIP" gives two filters.
    const QStringList filters =
        strNameFilters.split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts);
    // Breadth first, so a package beside the description wins over one deeper down.
    QStringList pending{strFilePath};
    while (!pending.isEmpty()) {
        const QDir dir(pending.takeFirst());
        const QFileInfoList files =
            dir.entryInfoList(filters, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
        for (const QFileInfo &file : files) {
            if (file.isFile() && !file.isSymLink() && file.fileName().contains(kMarker)) {
                found << file.filePath();
                if (firstOnly)
                    return found;
            }
        }
        const QFileInfoList dirs =
            dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
        for (const QFileInfo &sub : dirs)
            pending.append(sub.filePath());
    }
    return found;
}

QString PackageLocator::FindFile(const QString &strFilePath, const QString &strNameFilters)
{
    const QString path = findFilePath(strFilePath, strNameFilters);
    return path.isEmpty() ? QString() : QFileInfo(path).fileName();
}

bool PackageLocator::UnCompressFiles(const QString &zipFile, const QString &sDestPath, qint64 maxTotalBytes,
                                     QString *refusal)
{
    return ArchiveExtractor::extract(zipFile, sDestPath, maxTotalBytes, ArchiveExtractor::WorkDir::Private,
                                     refusal);
}

bool PackageLocator::isPackageArchiveName(const QString &fileName)
{
    // "M620" must match case-sensitively; ".zip" may be any case at the end.
    return fileName.contains(kMarker) && fileName.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
}

QString PackageLocator::archiveDescriptionPath(const QString &folder, const QString &archiveName)
{
    // Cut at the first ".zip": "X_M620.ZIP" gives top folder "X_M620"; a name without ".zip" is
    // used whole.
    const int cut = archiveName.indexOf(QLatin1String(".zip"), 0, Qt::CaseInsensitive);
    const QString top = cut < 0 ? archiveName : archiveName.left(cut);
    return QDir::toNativeSeparators(folder + QLatin1Char('/') + top + QStringLiteral("/DATA_M620/") +
                                    PackageReader::descriptionFileName());
}

PackageLocator::Location PackageLocator::locate(const QString &folder, qint64 maxTotalBytes)
{
    Location location;
    const QString direct = folder + QLatin1Char('/') + PackageReader::descriptionFileName();
    // Anything standing there under the name (a link, a FIFO too) is the package's
    // description; the reader says what is wrong with it.
    const QFileInfo directInfo(direct);
    QStringList archives;
    // All archives are collected before deciding, so the ones passed over can be reported in
    // either branch.
    for (const QString &path : findFilePaths(folder, QStringLiteral("*.zip"))) {
        if (isPackageArchiveName(QFileInfo(path).fileName()))
            archives << path;
    }
    // A direct description wins: every archive found is passed over and nothing is unpacked.
    if (directInfo.exists() || directInfo.isSymLink()) {
        location.descriptionPath = QDir::toNativeSeparators(direct);
        location.ignoredArchives = archives;
        qDebug().noquote() << "package description:" << location.descriptionPath;
        if (!archives.isEmpty())
            qWarning().noquote() << "package: using" << location.descriptionPath
                                 << "; passed over:" << archives.join(QStringLiteral(", "));
        return location;
    }
    // The first archive in breadth-first, name-sorted order is used.
    const QString archive = archives.value(0);
    const QString archiveName = QFileInfo(archive).fileName();
    location.archiveFound = !archive.isEmpty();
    if (location.archiveFound) {
        location.archivePath = archive;
        location.ignoredArchives = archives.mid(1);
        if (!location.ignoredArchives.isEmpty())
            qWarning().noquote() << "package: using" << archive
                                 << "; passed over:" << location.ignoredArchives.join(QStringLiteral(", "));
        // Unpacks into the searched folder itself, not a temporary one.
        location.unpacked = UnCompressFiles(archive, folder, maxTotalBytes, &location.unpackError);
    } else {
        qDebug().noquote() << "no package archive (*M620*.zip) in" << folder;
    }
    // With no archive the name is empty, yet a path is still returned; the caller's description
    // check then reports what is there.
    location.descriptionPath = archiveDescriptionPath(folder, archiveName);
    return location;
}
