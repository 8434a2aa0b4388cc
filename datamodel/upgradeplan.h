#pragma once

#include "datamodel/selectedpart.h"
#include "datamodel/upgradefileitem.h"

#include <QList>
#include <QString>

// What an upgrade run writes. The main window fills it before it starts the upgrade
// controller; the controller's worker copies the lists when it starts, so nobody may
// change them while a run is going on.
struct UpgradePlan
{
    // The images to write, in order.
    QList<UpgradeFileItem> files;
    // Every ticked part, in tree order.
    QList<SelectedPart> selectedParts;
    // Overall version text of the package; shown, not used by the run.
    QString packageVersion;
    // Read each bootloader-written program back and compare it before the board restarts.
    // Only the command line turns it off (--no-verify); the window always verifies.
    bool verify = true;
};
