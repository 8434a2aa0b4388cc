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

    // Reads the description at path and returns its map of image file name -> module code.
    // description.files takes the map and descriptionPath/descriptionFolder the file's
    // location; packageVersion and moduleId change only when the file names them. A file
    // that cannot be opened is logged and gives an empty map, as does one that is not
    // well-formed XML. A FileName that is not a plain file name makes the whole package
    // unusable: the map is empty and description.refusal says why. So does a package
    // that PackageVerifier refuses under the program configuration's trust (signature,
    // image hashes, unsigned packages); isSigned and signer tell who signed it.
    static QMap<QString, QString> readPackageDescription(const QString &path,
                                                         PackageDescription &description);
    // The same under the trust given.
    static QMap<QString, QString> readPackageDescription(const QString &path, PackageDescription &description,
                                                         const PackageTrust &trust);

    // Why a FileName is not a plain name of a file in the package folder (a path, "..",
    // "."), or empty when it is.
    static QString refusalOfFileName(const QString &fileName);

private:
    // False with *refusal set when a FileName is refused. The image's SHA-256 text (the
    // child "Sha256", which older readers pass over) goes into hashes.
    static bool readFileInfo(const QDomElement &fileInfo, QMap<QString, QString> &files,
                             QMap<QString, QString> &hashes, QString *refusal);
    static void readEndSendCmd(const QDomElement &endSendCmd, QString &packageVersion);
};
