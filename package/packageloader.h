#pragma once

#include "package/packagedescription.h"
#include "package/packageentry.h"
#include "package/packagetrust.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class UnpackFolder;

// Loads an upgrade package the way every front end needs it: a package folder (a plain
// "Config.xml", or a package archive in the folder, unpacked there) or a package archive
// named directly (unpacked into a folder of its own in the temporary folder); then the
// description is read and checked under the trust (signature, image hashes, image files)
// and the images the plan is built from are listed. No widgets, no chassis.
// Runs on the caller's thread and blocks while unpacking; no state of its own. A result
// that holds an unpack folder must be let go on the thread that loaded it.
class PackageLoader
{
public:
    // Where a load stopped; None for a usable package.
    enum class Failure
    {
        None,
        // The path is neither a folder nor a file.
        NotFound,
        // A file that is not a package archive (a .zip file whose name contains M620).
        NotArchive,
        // The temporary folder for an archive named directly could not be made.
        NoTemporaryFolder,
        // The package archive could not be unpacked.
        NotUnpacked,
        // No "Config.xml" where the package should hold it.
        NoDescription,
        // The description or an image was refused (description.refusal says why).
        Refused,
        // The description lists no image.
        NoImage
    };

    struct Result
    {
        Failure failure = Failure::None;
        // What is wrong, naming the path as given; empty for a usable package.
        QString error;
        // What "Config.xml" said, with its path (also when the load failed after locating it).
        PackageDescription description;
        // The images of the package, in file-name order (empty unless usable).
        QList<PackageEntry> entries;
        // A folder with more than one package: the archive or description used, and the
        // package archives passed over (full paths); both empty otherwise.
        QString usedPath;
        QStringList ignoredArchives;
        // A folder without a "Config.xml" and without a package archive.
        bool archiveMissing = false;
        // The folder this load unpacked a package folder's archive into (it was not there
        // before); empty when nothing was unpacked there.
        QString unpackedInPlace;
        // An archive named directly: the folder it was unpacked into, removed with the last
        // copy of the result.
        std::shared_ptr<UnpackFolder> unpackFolder;

        bool usable() const { return failure == Failure::None; }
    };

    // The start of the folders an archive named directly is unpacked into, in the temporary
    // folder.
    static QString unpackPrefix() { return QStringLiteral("kestrel-package-"); }

    // Loads the package at path (a folder or an archive) under the program configuration's
    // trust.
    static Result load(const QString &path);
    // The same under the trust given.
    static Result load(const QString &path, const PackageTrust &trust);

private:
    static Result loadFolder(const QString &path, const PackageTrust &trust);
    static Result loadArchive(const QString &path, const PackageTrust &trust);
    // Reads and checks the description at descriptionPath into result.
    static void readDescription(const QString &path, const QString &descriptionPath,
                                const PackageTrust &trust, Result &result);
};
