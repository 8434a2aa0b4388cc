#include "package/packagelocator.h"

#include "package/packagereader.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kMarker = QStringLiteral("M620");

} // namespace

QString PackageLocator::findFilePath(const QString &strFilePath, const QString &strNameFilters)
{
    if (strFilePath.isEmpty() || strNameFilters.isEmpty())
        return QString();
    const QStringList filters =
        strNameFilters.split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts);
    // Breadth first, so a package beside the description wins over one deeper down.
    QStringList pending{strFilePath};
    while (!pending.isEmpty()) {
        const QDir dir(pending.takeFirst());
        const QFileInfoList files =
            dir.entryInfoList(filters, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
        for (const QFileInfo &file : files) {
            if (file.isFile() && !file.isSymLink() && file.fileName().contains(kMarker))
                return file.filePath();
        }
        const QFileInfoList dirs =
            dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
        for (const QFileInfo &sub : dirs)
            pending.append(sub.filePath());
    }
    return QString();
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
    return fileName.contains(kMarker) && fileName.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
}

QString PackageLocator::archiveDescriptionPath(const QString &folder, const QString &archiveName)
{
    const int cut = archiveName.indexOf(QLatin1String(".zip"), 0, Qt::CaseInsensitive);
    const QString top = cut < 0 ? archiveName : archiveName.left(cut);
    return QDir::toNativeSeparators(folder + QLatin1Char('/') + top + QStringLiteral("/DATA_M620/") +
                                    PackageReader::descriptionFileName());
}

PackageLocator::Location PackageLocator::locate(const QString &folder, qint64 maxTotalBytes)
{
    Location location;
    const QString direct = folder + QLatin1Char('/') + PackageReader::descriptionFileName();
    if (QFileInfo(direct).isFile()) {
        location.descriptionPath = QDir::toNativeSeparators(direct);
        qDebug().noquote() << "package description:" << location.descriptionPath;
        return location;
    }
    const QString archive = findFilePath(folder, QStringLiteral("*.zip"));
    const QString archiveName = QFileInfo(archive).fileName();
    location.archiveFound = isPackageArchiveName(archiveName);
    if (location.archiveFound)
        location.unpacked = UnCompressFiles(archive, folder, maxTotalBytes, &location.unpackError);
    else
        qDebug().noquote() << "no package archive (*M620*.zip) in" << folder;
    location.descriptionPath = archiveDescriptionPath(folder, archiveName);
    return location;
}
