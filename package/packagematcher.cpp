/*
 * Decides which card parts a package offers by looking up each part's catalogue image file name in
 * the description's file map. matchTree marks a two-level card/part tree, and offeredParts lists
 * the offered parts for one card record.
 */
#include "package/packagematcher.h"

#include "datamodel/cardcatalogue.h"
#include "datamodel/finfo.h"
#include "datamodel/programinfo.h"

int PackageMatcher::matchTree(FInfo *root, const QMap<QString, QString> &files)
{
    if (!root)
        return 0;
    int offered = 0;
    for (FInfo *card : root->children) {
        bool anyOffered = false;
        for (FInfo *part : card->children) {
            // A card node carries its part group in partType.
            const QString image =
                CardCatalogue::imageFileName(card->cardType, card->partType, part->partType);
            // An empty catalogue name counts as not offered, even if the map has an empty key.
            const bool hasImage = !image.isEmpty() && files.contains(image);
            part->selectable = hasImage;
            part->checked = hasImage;
            anyOffered = anyOffered || hasImage;
            offered += hasImage ? 1 : 0;
        }
        // A card is ticked when any of its parts is; e.g. parts 0 and 2 of 3 offered add 2 to the
        // count and tick the card.
        card->selectable = anyOffered;
        card->checked = anyOffered;
    }
    return offered;
}

QList<int> PackageMatcher::offeredParts(const ProgramInfo &card, const QMap<QString, QString> &files)
{
    QList<int> parts;
    for (int part : CardCatalogue::partsOfGroup(card.partGroup())) {
        const QString image = CardCatalogue::imageFileName(card.cardType(), card.partGroup(), part);
        if (!image.isEmpty() && files.contains(image))
            parts.append(part);
    }
    return parts;
}
