#pragma once

#include "package/packagedescription.h"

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
    // unusable: the map is empty and description.refusal says why.
    static QMap<QString, QString> readPackageDescription(const QString &path,
                                                         PackageDescription &description);

    // Why a FileName is not a plain name of a file in the package folder (a path, "..",
    // "."), or empty when it is.
    static QString refusalOfFileName(const QString &fileName);

private:
    // False with *refusal set when a FileName is refused.
    static bool readFileInfo(const QDomElement &fileInfo, QMap<QString, QString> &files, QString *refusal);
    static void readEndSendCmd(const QDomElement &endSendCmd, QString &packageVersion);
};
