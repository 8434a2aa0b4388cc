#pragma once

#include "package/packagedescription.h"
#include "package/packagetrust.h"

#include <QMap>
#include <QString>

class QDomElement;

// Reads the description file "Config.xml" of an upgrade package (Qt DOM). Runs on the
// caller's thread; no state of its own.
class PackageReader
{
public:
    static QString descriptionFileName() { return QStringLiteral("Config.xml"); }
    // A larger "Config.xml" is refused unread.
    static constexpr qint64 MaxDescriptionBytes = 1024 * 1024;

    // Reads the description at path and returns its map of image file name -> module code.
    // description.files takes the map and descriptionPath/descriptionFolder the file's
    // location; packageVersion and moduleId change only when the file names them. A
    // missing file is logged and gives an empty map. A file that is there but cannot be
    // read, is a link or no regular file, is empty or larger than MaxDescriptionBytes, or
    // is not well-formed XML (the line is named) gives an empty map with
    // description.refusal saying what is wrong. So does a FileName that is not a plain
    // file name, two images for one part (both named), and a package that
    // PackageVerifier refuses under the program configuration's trust (image files,
    // signature, image hashes, unsigned packages); isSigned and signer tell who signed it.
    static QMap<QString, QString> readPackageDescription(const QString &path,
                                                         PackageDescription &description);
    // The same under the trust given.
    static QMap<QString, QString> readPackageDescription(const QString &path, PackageDescription &description,
                                                         const PackageTrust &trust);

    // Why a FileName is not a plain name of a file in the package folder (a path, "..",
    // "."), or empty when it is.
    static QString refusalOfFileName(const QString &fileName);
    // Why the images listed cannot be one package: two or more of them are written to the
    // same part (PackageEntry::partTypeOfFileName); names the part and the files. Empty
    // when every part has one image at most.
    static QString refusalOfParts(const QList<QString> &fileNames);

private:
    // False with *refusal set when a FileName is refused. The image's SHA-256 text and
    // its size and its firmware version (the children "Sha256", "Size" and "Version", which
    // older readers pass over) go into hashes, sizes and versions.
    static bool readFileInfo(const QDomElement &fileInfo, QMap<QString, QString> &files,
                             QMap<QString, QString> &hashes, QMap<QString, qint64> &sizes,
                             QMap<QString, QString> &versions, QString *refusal);
    static void readEndSendCmd(const QDomElement &endSendCmd, QString &packageVersion);
};
