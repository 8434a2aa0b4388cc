#pragma once

#include "datamodel/upgradefileitem.h"
#include "datamodel/upgradeplan.h"
#include "package/packageentry.h"

#include <QList>
#include <QString>

struct FInfo;

// Turns ticked parts and the package entries into the images of an upgrade run.
class UpgradeItemBuilder
{
public:
    // One item per package entry whose card type and part type are the part's, in entry
    // order, each with the card's port and fromCaptureTree false.
    static QList<UpgradeFileItem> itemsForPart(const QList<PackageEntry> &entries, int cardType, int partType,
                                               const QString &portName);

    // Every ticked part of every card below root, in tree order: a SelectedPart (card
    // type, card slot, part type) and its items. The tree is only read.
    static UpgradePlan planFromTree(const FInfo *root, const QList<PackageEntry> &entries,
                                    const QString &packageVersion);
};
