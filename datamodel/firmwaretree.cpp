/*
 * Builds and updates a two-level firmware tree under a root FInfo: card nodes hold part nodes, and
 * no deeper level is walked. build turns card records into nodes through makeCard. copyVersions
 * and applyPackageVersions then fill in installed and package versions. During an upgrade,
 * applyProgress, markRunFailed, markRunNotVerified and resetRunProgress write per-part status. Run
 * parts are found by card type, slot and part type through inRun, so these functions keep working
 * on a tree rebuilt mid-run. All texts come from languageTable(), and markRunFailed compares
 * against the same status texts applyProgress wrote.
 */
#include "datamodel/firmwaretree.h"

#include "common/languagetable.h"
#include "datamodel/cardcatalogue.h"
#include "datamodel/firmwareversion.h"
#include "systemcontrol/shared/commontype.h"

namespace {

// Card kinds that can appear more than once; makeCard names them with a number and gates their
// selectability on a component switch.
bool numberedKind(int cardType)
{
    switch (cardType) {
    case CardCatalogue::InputSdi:
    case CardCatalogue::Input4k:
    case CardCatalogue::OutputDvi:
    case CardCatalogue::Output4k:
    case CardCatalogue::OutputHdmi:
    case CardCatalogue::OutputSdi:
        return true;
    default:
        return false;
    }
}

// Card kinds that build reports as outputs; unlike numberedKind it includes the output unit and no
// input kind.
bool outputKind(int cardType)
{
    switch (cardType) {
    case CardCatalogue::OutputDvi:
    case CardCatalogue::Output4k:
    case CardCatalogue::OutputHdmi:
    case CardCatalogue::OutputSdi:
    case CardCatalogue::OutputUnit:
        return true;
    default:
        return false;
    }
}

// An empty text or "V0.0.0" both mean the part reported nothing, so both show the unknown text.
QString shownVersion(const QString &recorded)
{
    if (recorded.isEmpty() || recorded == QLatin1String("V0.0.0"))
        return languageTable().zhUnknow;
    return recorded;
}

// A part node belongs to the run when the run's plan names its card (type and slot) and
// its part type; a tree rebuilt during the run finds its parts again this way.
bool inRun(const FInfo *part, const QList<SelectedPart> &runParts)
{
    // Entries from the capture tree never match here. So a capture part with the same card type,
    // slot and part type does not pull a main-tree part into the run.
    for (const SelectedPart &p : runParts) {
        if (!p.fromCaptureTree && p.cardType == part->cardType && p.slot == part->slot &&
            p.partType == part->partType)
            return true;
    }
    return false;
}

} // namespace

FInfo *FirmwareTree::makeCard(const ProgramInfo &record, const ComponentSwitch &componentEnabled)
{
    // A record of type 0 describes no card; callers skip the null result.
    if (record.cardType() == 0)
        return nullptr;
    const int type = record.cardType();
    auto *card = new FInfo;
    card->portName = record.portName();
    // Numbered kinds show slot + 1, so the card in slot 0 is named number 1; every other kind
    // passes 0.
    const int n = numberedKind(type) ? record.slot() + 1 : 0;
    card->name = CardCatalogue::displayName(type, n);
    card->fileName = CardCatalogue::tag(type);
    if (numberedKind(type)) {
        const QString key = CardCatalogue::configKey(type);
        // Selectable when the kind has no configuration key, when no switch function was given, or
        // when the switch is on. This is set only for numbered kinds; other kinds keep FInfo's own
        // initial value.
        card->selectable = key.isEmpty() || !componentEnabled || componentEnabled(key);
    }
    card->version = languageTable().zhUnknow;
    card->slot = record.slot();
    card->cardType = type;
    // The card node keeps the part group in partType; applyPackageVersions reads it back to build
    // image names.
    card->partType = record.partGroup();

    // One child per part of the record's part group, each starting at the unknown version until
    // copyVersions fills it.
    for (int part : CardCatalogue::partsOfGroup(record.partGroup())) {
        auto *node = new FInfo;
        node->name = CardCatalogue::partName(part);
        node->fileName = CardCatalogue::imageFileName(type, record.partGroup(), part);
        node->version = languageTable().zhUnknow;
        node->date = record.date(part);
        node->slot = record.slot();
        node->cardType = type;
        node->partType = part;
        node->portName = record.portName();
        // Output unit parts stay selectable even when the card node itself is not.
        node->selectable = card->selectable || type == CardCatalogue::OutputUnit;
        if (record.mcuInBootloader()) {
            // Only the microcontroller, through its bootloader, can be written until it runs
            // a firmware again; it is ticked for that.
            if (part == CommonType::MCU || part == CommonType::MCU1) {
                node->needsFirmware = true;
                node->version = languageTable().zhInBootloaderNeedsFirmware;
                node->selectable = true;
                node->checked = true;
                // The card shows the bootloader text instead of a version, so the state is visible
                // without expanding the card.
                card->version = node->version;
                card->needsFirmware = true;
            } else {
                // The other parts of a card in its bootloader lose selectability, whatever the
                // card allowed.
                node->selectable = false;
            }
        }
        card->appendChild(node);
    }
    return card;
}

std::list<ST_OutputWidgetData> FirmwareTree::build(FInfo *root, const QList<ProgramInfo> &programs,
                                                   const ComponentSwitch &componentEnabled)
{
    std::list<ST_OutputWidgetData> outputs;
    for (const ProgramInfo &record : programs) {
        // A present flag of 0 marks an absent card, which gets no node.
        if (record.present() == 0)
            continue;
        FInfo *card = makeCard(record, componentEnabled);
        if (!card)
            continue;
        // The output list is filled before the name check, so an output card with an empty
        // catalogue name is still reported but gets no tree node.
        if (outputKind(card->cardType))
            outputs.push_back(ST_OutputWidgetData{card->slot, card->name});
        if (card->name.isEmpty()) {
            // Nodes belong to the tree only once appended, so a rejected card is deleted here.
            delete card;
            continue;
        }
        root->appendChild(card);
    }
    return outputs;
}

void FirmwareTree::applyPackageVersions(FInfo *root, const QMap<QString, QString> &files,
                                        const QMap<QString, QString> &versions)
{
    const LanguageTable &t = languageTable();
    for (FInfo *card : root->children) {
        for (FInfo *part : card->children) {
            // A card node carries its part group in partType.
            const QString image =
                CardCatalogue::imageFileName(card->cardType, card->partType, part->partType);
            // Cleared first, so a part marked older under a previously chosen package does not
            // stay marked.
            part->packageOlder = false;
            // No image name, or an image the package lacks, clears both texts so no value from an
            // earlier package remains.
            if (image.isEmpty() || !files.contains(image)) {
                part->packageVersion.clear();
                part->packageText.clear();
                continue;
            }
            part->packageVersion = versions.value(image);
            // The package holds the image but names no version: show the unknown text and leave
            // packageOlder false.
            if (part->packageVersion.isEmpty()) {
                part->packageText = t.zhUnknow;
                continue;
            }
            // The shown version is the unknown text when the part reported none: never older.
            part->packageOlder = FirmwareVersion::isOlder(part->packageVersion, part->version);
            part->packageText =
                part->packageOlder ? t.zhPackageOlder.arg(part->packageVersion) : part->packageVersion;
        }
    }
}

QList<const FInfo *> FirmwareTree::olderParts(const FInfo *root)
{
    QList<const FInfo *> parts;
    for (const FInfo *card : root->children) {
        for (const FInfo *part : card->children) {
            if (part->packageOlder)
                parts.append(part);
        }
    }
    return parts;
}

void FirmwareTree::copyVersions(FInfo *root, const QList<ProgramInfo> &programs)
{
    for (FInfo *card : root->children) {
        // Every record of the card's type is tried; for non-backplane cards the slot test below
        // picks the right one.
        for (const ProgramInfo &record : programs) {
            if (record.cardType() != card->cardType)
                continue;
            // The backplane is matched by type alone, with no slot test. Its versions are copied
            // as recorded, without the unknown substitution, and its dates always.
            if (card->cardType == CardCatalogue::Backplane) {
                for (FInfo *part : card->children) {
                    // A part in the bootloader keeps its "needs firmware" text instead of a
                    // version.
                    if (part->needsFirmware)
                        continue;
                    part->version = record.version(part->partType);
                    part->date = record.date(part->partType);
                    // The backplane card shows the version of the part named "MCU".
                    if (part->name == QLatin1String("MCU"))
                        card->version = part->version;
                }
                continue;
            }
            if (record.slot() != card->slot)
                continue;
            for (FInfo *part : card->children) {
                if (part->needsFirmware)
                    continue; // it has no firmware to report a version
                const QString recorded = record.version(part->partType);
                // Example: a recorded "V0.0.0" shows the unknown text, and through the next check
                // the part keeps its previous date.
                part->version = shownVersion(recorded);
                if (part->version != languageTable().zhUnknow)
                    part->date = record.date(part->partType);
                // The card shows its microcontroller's version, found by the part's display name.
                if (part->name == QLatin1String("MCU") || part->name == QLatin1String("MCU1"))
                    card->version = part->version;
            }
        }
    }
}

void FirmwareTree::applyProgress(FInfo *root, const ST_UpgradeProcessData &d,
                                 const QList<SelectedPart> &runParts)
{
    const LanguageTable &t = languageTable();
    // Any percentage at or above 100 counts as finished.
    const bool done = d.percent >= 100;
    for (FInfo *card : root->children) {
        // The bootloader step names only a part type, so every card is visited; a normal step
        // visits only cards of its card type.
        if (!d.progressFlag && card->cardType != d.cardType)
            continue;
        for (FInfo *part : card->children) {
            if (part->partType != d.partType)
                continue;
            // The bootloader path updates every matching part, ticked or not, and tells verifying
            // apart from sending.
            if (d.progressFlag) {
                part->progress = d.percent;
                part->statusText = done          ? t.zhUpgradeFinish
                                   : d.verifying ? t.zhUpgradeVerifying
                                                 : t.zhUpgrading;
            } else if (inRun(part, runParts)) {
                // Only parts recorded when the run started are updated, so unticking a part during
                // the run does not stop its progress.
                part->progress = d.percent;
                part->statusText = done ? t.zhUpgradeSucceedTip : t.zhSendingTip;
            }
        }
    }
}

void FirmwareTree::markRunFailed(FInfo *root, const QList<SelectedPart> &runParts, int cardType, int partType)
{
    const LanguageTable &t = languageTable();
    for (FInfo *card : root->children) {
        for (FInfo *part : card->children) {
            if (!inRun(part, runParts))
                continue;
            // When the named pair matches no node, for example with partType below 0, only the
            // half-sent parts change.
            const bool named = part->cardType == cardType && part->partType == partType;
            // Either sending text means started but unfinished; parts already finished or never
            // started keep their status.
            const bool halfSent = part->statusText == t.zhSendingTip || part->statusText == t.zhUpgrading;
            if (named || halfSent)
                part->statusText = t.zhUpgradePartFailed;
        }
    }
}

void FirmwareTree::markRunNotVerified(FInfo *root, const QList<SelectedPart> &runParts,
                                      const QStringList &partNames)
{
    const LanguageTable &t = languageTable();
    for (FInfo *card : root->children) {
        for (FInfo *part : card->children) {
            // Matching is by display name, so every run part bearing one of the names, in any
            // card, is marked.
            if (inRun(part, runParts) && partNames.contains(part->name))
                part->statusText = t.zhUpgradePartNotVerified;
        }
    }
}

void FirmwareTree::checkAll(FInfo *root, bool checked)
{
    for (FInfo *card : root->children) {
        // Unselectable cards and parts keep their tick; the selectable MCU parts of a card in its
        // bootloader follow the box like any other.
        if (card->selectable)
            card->checked = checked;
        for (FInfo *part : card->children) {
            if (part->selectable)
                part->checked = checked;
        }
    }
}

bool FirmwareTree::allCardsChecked(const FInfo *root)
{
    // With no selectable card the result is false, the same as when a selectable card is unticked.
    bool any = false;
    for (const FInfo *card : root->children) {
        if (!card->selectable)
            continue;
        if (!card->checked)
            return false;
        any = true;
    }
    return any;
}

void FirmwareTree::applyPortName(FInfo *root, const QString &portName)
{
    for (FInfo *card : root->children) {
        // A card without parts keeps its own port name.
        if (card->children.isEmpty())
            continue;
        card->portName = portName;
        for (FInfo *part : card->children)
            part->portName = portName;
    }
}

void FirmwareTree::setCheckable(FInfo *root, bool checkable)
{
    for (FInfo *card : root->children) {
        card->checkable = checkable;
        for (FInfo *part : card->children)
            part->checkable = checkable;
    }
}

void FirmwareTree::resetRunProgress(FInfo *root, const QList<SelectedPart> &runParts)
{
    for (FInfo *card : root->children) {
        for (FInfo *part : card->children) {
            // Parts outside the run keep the progress and status of earlier runs.
            if (inRun(part, runParts)) {
                part->progress = 0;
                part->statusText.clear();
            }
        }
    }
}

int FirmwareTree::tickedPartCount(const FInfo *root)
{
    int n = 0;
    for (const FInfo *card : root->children) {
        // Only part nodes are counted, selectable or not; ticks on card nodes are ignored.
        for (const FInfo *part : card->children)
            n += part->checked ? 1 : 0;
    }
    return n;
}
