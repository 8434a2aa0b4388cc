#pragma once

#include <QMetaType>

// Progress record of ResultModel::signal_Processing_Changed.
struct ST_UpgradeProcessData
{
    double percent = 0; // whole numbers 0..100
    int slot = -1;
    int cardType = 0;
    int partType = 12; // a CommonType::SubProgramType, Unknow by default
    bool progressFlag = false;
    bool fromCaptureTree = false;
    // The part is being read back and compared (bootloader path), not written.
    bool verifying = false;
};

Q_DECLARE_METATYPE(ST_UpgradeProcessData)
