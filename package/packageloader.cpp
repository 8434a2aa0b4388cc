/*
 * Loads an upgrade package from a folder or an archive path and reports where it stopped. load
 * picks loadFolder or loadArchive by what the path is; loadFolder lets PackageLocator find a
 * direct "Config.xml" or unpack an archive in place, while loadArchive unpacks into a fresh
 * UnpackFolder under the temporary folder. Both end in readDescription, which fills the
 * description, sets failure and error, and lists entries only when nothing was refused.
 */
#include "package/packageloader.h"

#include "package/packagelocator.h"
#include "package/packagereader.h"
#include "package/unpackfolder.h"

#include <QDir>
#include <QFileInfo>

PackageLoader::Result PackageLoader::load(const QString &path)
{
    return load(path, PackageTrust::fromProgramConfig());
}

PackageLoader::Result PackageLoader::load(const QString &path, const PackageTrust &trust)
{
    const QFileInfo info(path);
    // QFileInfo follows links here, so a link to a folder loads as a folder; anything that is
    // neither folder nor file, including a missing path, is NotFound.
    if (info.isDir())
        return loadFolder(path, trust);
    if (info.isFile())
        return loadArchive(path, trust);
    Result result;
    result.failure = Failure::NotFound;
    result.error = QStringLiteral("no package at %1").arg(path);
    return result;
}

PackageLoader::Result PackageLoader::loadFolder(const QString &path, const PackageTrust &trust)
{
    Result result;
    const QString folder = QFileInfo(path).absoluteFilePath();
    // Tested before locate, since locate may unpack an archive that puts a description into the
    // folder.
    const bool hasDescription =
        QFileInfo::exists(folder + QLatin1Char('/') + PackageReader::descriptionFileName());
    // Where an archive of the folder unpacks to, when it is not there yet: what this load
    // adds to the folder.
    QString unpackTop;
    // Predicts the folder an archive would unpack to: "Pkg_M620.ZIP" gives folder/Pkg_M620;
    // cleared when it already exists, so only a folder this load creates is reported.
    const QString archive = PackageLocator::findFilePath(folder, QStringLiteral("*.zip"));
    if (!hasDescription && PackageLocator::isPackageArchiveName(QFileInfo(archive).fileName())) {
        const QString name = QFileInfo(archive).fileName();
        unpackTop =
            QDir(folder).filePath(name.left(name.indexOf(QLatin1String(".zip"), 0, Qt::CaseInsensitive)));
        if (QFileInfo::exists(unpackTop))
            unpackTop.clear();
    }
    const PackageLocator::Location location = PackageLocator::locate(folder);
    // Checked after locate so it is set only when the unpack really produced the folder.
    if (!unpackTop.isEmpty() && QFileInfo(unpackTop).isDir())
        result.unpackedInPlace = unpackTop;
    result.archiveMissing = !hasDescription && !location.archiveFound;
    result.description.descriptionPath = location.descriptionPath;
    if (!location.ignoredArchives.isEmpty()) {
        // With a direct description there is no archive path, so the description path is reported
        // as the one used.
        result.usedPath = location.archivePath.isEmpty() ? location.descriptionPath : location.archivePath;
        result.ignoredArchives = location.ignoredArchives;
    }
    // A failed unpack stops before the description is read; its expected path is still kept in the
    // result.
    if (location.archiveFound && !location.unpacked) {
        result.failure = Failure::NotUnpacked;
        result.error = QStringLiteral("the package archive in %1 could not be unpacked: %2")
                           .arg(path, location.unpackError);
        return result;
    }
    readDescription(path, location.descriptionPath, trust, result);
    return result;
}

PackageLoader::Result PackageLoader::loadArchive(const QString &path, const PackageTrust &trust)
{
    Result result;
    const QFileInfo info(path);
    // The name is checked before any temporary folder is made or cleaned.
    if (!PackageLocator::isPackageArchiveName(info.fileName())) {
        result.failure = Failure::NotArchive;
        result.error =
            QStringLiteral("%1 is not a package archive (a .zip file whose name contains M620)").arg(path);
        return result;
    }
    // What an earlier, killed run unpacked there goes first.
    UnpackFolder::removeStale(QDir::tempPath(), unpackPrefix());
    // Shared so copies of the result share one folder; it is stored in the result only after a
    // successful unpack, so a failed one leaves the result without a folder.
    auto unpacked = std::make_shared<UnpackFolder>(QDir::tempPath(), unpackPrefix());
    if (!unpacked->isValid()) {
        result.failure = Failure::NoTemporaryFolder;
        result.error = QStringLiteral("no temporary folder: %1").arg(unpacked->error());
        return result;
    }
    QString refusal;
    if (!PackageLocator::UnCompressFiles(info.absoluteFilePath(), unpacked->path(),
                                         ArchiveExtractor::DefaultMaxTotalBytes, &refusal)) {
        result.failure = Failure::NotUnpacked;
        result.error = QStringLiteral("the package archive %1 could not be unpacked: %2").arg(path, refusal);
        return result;
    }
    // "Pkg_M620.zip" gives <temp folder>/Pkg_M620/DATA_M620/Config.xml.
    const QString descriptionPath = PackageLocator::archiveDescriptionPath(unpacked->path(), info.fileName());
    result.unpackFolder = std::move(unpacked);
    result.description.descriptionPath = descriptionPath;
    readDescription(path, descriptionPath, trust, result);
    return result;
}

void PackageLoader::readDescription(const QString &path, const QString &descriptionPath,
                                    const PackageTrust &trust, Result &result)
{
    const QFileInfo descriptionInfo(descriptionPath);
    // exists() is false for a dangling link, so isSymLink lets it through to the reader, which
    // states what is wrong with it.
    if (!descriptionInfo.exists() && !descriptionInfo.isSymLink()) {
        result.failure = Failure::NoDescription;
        result.error =
            QStringLiteral("no %1 in the package at %2").arg(PackageReader::descriptionFileName(), path);
        return;
    }
    PackageDescription &description = result.description;
    PackageReader::readPackageDescription(descriptionPath, description, trust);
    // Refusal is checked before the image list, since a refused description has an empty list and
    // would otherwise be reported as NoImage.
    if (!description.refusal.isEmpty()) {
        result.failure = Failure::Refused;
        result.error = QStringLiteral("the package at %1 is unusable: %2").arg(path, description.refusal);
        return;
    }
    if (description.files.isEmpty()) {
        result.failure = Failure::NoImage;
        result.error = QStringLiteral("the package description %1 lists no image").arg(descriptionPath);
        return;
    }
    // Entries are built only on full success, so a failed result never lists images.
    result.entries = PackageEntry::fromDescription(description.files, description.descriptionFolder,
                                                   description.hashes, description.versions);
}
