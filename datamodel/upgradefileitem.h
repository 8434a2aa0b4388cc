#pragma once

#include <QString>

// One image of an upgrade run: which card and part it goes to, over which port, and
// the encrypted file it comes from.
struct UpgradeFileItem
{
    // Chosen in the capture card's tree; the main window builds every item with false.
    bool fromCaptureTree = false;
    QString portName;
    // Command data of the image's package entry, dashes removed; the normal path needs
    // exactly 8 characters.
    QString moduleCode;
    // Encrypted image file (".dat").
    QString filePath;
    // SHA-256 (lower-case hex) that the package's description gave for that file when the
    // package was checked; the file is checked against it again just before it is used.
    // Empty when the description named none.
    QString sha256;
    // Firmware version the package names for the image; the part must report it after
    // its restart. Empty when the package names none: that check is skipped.
    QString packageVersion;
    int cardType = 0;
    // CommonType::SubProgramType value.
    int partType = 0;
};
