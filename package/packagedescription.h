#pragma once

#include <QMap>
#include <QString>

// What the main window keeps of the package the operator chose: where its description
// lies and what "Config.xml" said.
struct PackageDescription
{
    // Path of "Config.xml" (native separators).
    QString descriptionPath;
    // Absolute folder of "Config.xml"; image paths are built from it.
    QString descriptionFolder;
    // Image file name -> module code (command data without dashes), ordered by file name.
    QMap<QString, QString> files;
    // Overall version text ("OverallVersionAndRemark").
    QString packageVersion;
    // Module identifier of the package; kept, not used further.
    QString moduleId;
    // Image file name -> the SHA-256 (lower-case hex) "Config.xml" gives for it, for the
    // images that name one.
    QMap<QString, QString> hashes;
    // Image file name -> its size in bytes as "Config.xml" states it ("Size"), for the
    // images that state one.
    QMap<QString, qint64> sizes;
    // Image file name -> the firmware version "Config.xml" gives for it ("Version"), for
    // the images that name one. An image without one is written all the same; its version
    // is unknown, so it is never called older and its restart is not checked.
    QMap<QString, QString> versions;
    // Why the package cannot be used (a "Config.xml" that cannot be read, is no regular
    // file, is empty or no well-formed XML; a FileName that is not a plain file name; two
    // images for one part; an image that is a link, no regular file or not of the stated
    // size; a signature or image hash that does not verify, an unsigned package where
    // those are not allowed); files is then empty. Empty otherwise, also when there is no
    // "Config.xml" at all.
    QString refusal;
    // "Config.xml" carries a signature by a trusted key that verified.
    bool isSigned = false;
    // Name of that key (its name in the trusted list, or its fingerprint); empty when
    // the package is unsigned.
    QString signer;
};
