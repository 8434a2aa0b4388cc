#pragma once

#include "packoptions.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// Writes an upgrade package: every image encrypted into its ".dat" name and the
// description "Config.xml", in a folder or as a zip archive with the
// NAME/DATA_M620/ layout.
class PackWriter
{
public:
    // signingKey: the 64-byte secret key that signs "Config.xml"; empty: unsigned.
    PackWriter(const PackOptions &options, const QByteArray &key,
               const QByteArray &signingKey = QByteArray());
    ~PackWriter();

    // The description: one FileInfo per image (FileName, then CommandConfig/Data with
    // the module code as given, then Sha256 with the hash of the encrypted file when
    // sha256 has one for the file name and Size with its size in bytes when sizes has
    // one, then Version with the image's firmware version when it has one), EndSendCmd with
    // the overall version and ModuleID.
    static QByteArray configXml(const PackOptions &options, const QMap<QString, QString> &sha256 = {},
                                const QMap<QString, qint64> &sizes = {});

    // Why the raw images cannot make a package, or empty: an image that is empty, an MCU image that is no
    // more than its 256-byte header or whose header gives a program length of 0 or beyond the 0x80000-byte
    // flash, two images that would be written to the same part. Nothing is written before this is empty.
    static QString refusalOfImages(const PackOptions &options);

    // Writes the package; the paths written are added to written. False with a reason.
    bool write(QStringList &written, QString &error) const;

private:
    bool writeFolder(QStringList &written, QString &error) const;
    bool writeZip(QStringList &written, QString &error) const;

    // The signature file for description; empty when unsigned.
    QByteArray signatureOf(const QByteArray &description) const;

    PackOptions m_options;
    QByteArray m_key;
    QByteArray m_signingKey;
};
