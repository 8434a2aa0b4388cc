#pragma once

#include <QList>
#include <QMap>
#include <QString>

// One image the package offers, built from the description map in file-name order.
struct PackageEntry
{
    bool fromCaptureTree = false;
    QString spareText;
    QString moduleCode;
    // Description folder + "/" + file name, native separators.
    QString filePath;
    // SHA-256 the description gives for the file; empty for none.
    QString sha256;
    // Firmware version the description gives for the file; empty for none (unknown).
    QString version;
    // Packages carry the output unit's images only.
    int cardType = 13;
    // CommonType::SubProgramType value, from the file name.
    int partType = 12;

    // Part type by the first of "MCU", "FPGA", "IC_00", "IC_01", "IC_02" that the file
    // name contains (case-sensitive); 12 (Unknow) for none.
    static int partTypeOfFileName(const QString &fileName);
    static QList<PackageEntry> fromDescription(const QMap<QString, QString> &files,
                                               const QString &descriptionFolder,
                                               const QMap<QString, QString> &hashes = {},
                                               const QMap<QString, QString> &versions = {});
};
