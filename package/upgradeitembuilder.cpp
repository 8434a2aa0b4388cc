/*
 * Builds an UpgradePlan from the ticked parts of a card tree. Each ticked part adds one
 * SelectedPart and, through itemsForPart, the package entries whose card type and part type match
 * its own.
 */
#include "package/upgradeitembuilder.h"

#include "datamodel/finfo.h"

QList<UpgradeFileItem> UpgradeItemBuilder::itemsForPart(const QList<PackageEntry> &entries, int cardType,
                                                        int partType, const QString &portName)
{
    QList<UpgradeFileItem> items;
    for (const PackageEntry &entry : entries) {
        if (entry.cardType != cardType || entry.partType != partType)
            continue;
        UpgradeFileItem item;
        item.fromCaptureTree = false;
        item.portName = portName;
        item.moduleCode = entry.moduleCode;
        item.filePath = entry.filePath;
        item.sha256 = entry.sha256;
        item.packageVersion = entry.version;
        item.cardType = entry.cardType;
        item.partType = entry.partType;
        items.append(item);
    }
    return items;
}

UpgradePlan UpgradeItemBuilder::planFromTree(const FInfo *root, const QList<PackageEntry> &entries,
                                             const QString &packageVersion)
{
    UpgradePlan plan;
    plan.packageVersion = packageVersion;
    // A null root gives a plan with only the package version set.
    if (!root)
        return plan;
    for (const FInfo *card : root->children) {
        for (const FInfo *part : card->children) {
            if (!part->checked)
                continue;
            SelectedPart selected;
            selected.fromCaptureTree = false;
            selected.cardType = card->cardType;
            selected.slot = card->slot;
            selected.partType = part->partType;
            plan.selectedParts.append(selected);
            // A ticked part with no matching entry is still listed in selectedParts but adds no
            // file. Two entries with card type 3 and part type 1 add two items for such a part.
            plan.files += itemsForPart(entries, card->cardType, part->partType, card->portName);
        }
    }
    return plan;
}
