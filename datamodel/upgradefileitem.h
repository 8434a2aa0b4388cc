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
    int cardType = 0;
    // CommonType::SubProgramType value.
    int partType = 0;
};
