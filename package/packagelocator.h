#pragma once

#include "package/archiveextractor.h"

#include <QString>
#include <QStringList>

// Where a package folder keeps its description: "Config.xml" directly in the folder,
// or inside a zip archive whose name contains "M620", which is unpacked into the folder
// first and holds <archive name without .zip>/DATA_M620/Config.xml.
class PackageLocator
{
public:
    struct Location
    {
        // Path of "Config.xml" (native separators); it need not exist.
        QString descriptionPath;
        // A package archive was found (only looked for without a plain "Config.xml").
        bool archiveFound = false;
        // The archive was unpacked.
        bool unpacked = false;
        // Why the archive could not be unpacked (names the entry it refused).
        QString unpackError;
        // The archive used (empty when none was).
        QString archivePath;
        // Other package archives in the folder, passed over: those after the one used, or
        // every one when a plain "Config.xml" was used. The front ends name them.
        QStringList ignoredArchives;
    };

    // File name (without folder) of the first regular file below strFilePath (the folder
    // itself first, then its subfolders, each in name order) that matches the name
    // filters (";" or space separated wildcards) and whose name contains "M620". Empty
    // when either argument is empty or nothing matches.
    static QString FindFile(const QString &strFilePath, const QString &strNameFilters);
    // The same search, giving the file's full path.
    static QString findFilePath(const QString &strFilePath, const QString &strNameFilters);
    // Every file that search passes on its way, in the order it looks (the first is the
    // one findFilePath gives).
    static QStringList findFilePaths(const QString &strFilePath, const QString &strNameFilters);
    // Unpacks zipFile into sDestPath with its folder structure, overwriting existing files.
    // On failure *refusal (when given) says why.
    static bool UnCompressFiles(const QString &zipFile, const QString &sDestPath,
                                qint64 maxTotalBytes = ArchiveExtractor::DefaultMaxTotalBytes,
                                QString *refusal = nullptr);
    // The archive name rule: a ".zip" file whose name contains "M620".
    static bool isPackageArchiveName(const QString &fileName);
    // folder/<archive name up to ".zip">/DATA_M620/Config.xml.
    static QString archiveDescriptionPath(const QString &folder, const QString &archiveName);

    // Finds the description of the package in folder, unpacking its archive when there is
    // no plain "Config.xml". Several packages in the folder: the one used and the ones
    // passed over are logged (a warning) and listed in the result. Runs on the caller's
    // thread and blocks while unpacking.
    static Location locate(const QString &folder,
                           qint64 maxTotalBytes = ArchiveExtractor::DefaultMaxTotalBytes);

private:
    static QStringList findFiles(const QString &strFilePath, const QString &strNameFilters, bool firstOnly);
};
