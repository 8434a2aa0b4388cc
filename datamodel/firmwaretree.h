#pragma once

#include "datamodel/finfo.h"
#include "datamodel/programinfo.h"
#include "datamodel/selectedpart.h"
#include "systemcontrol/shared/stoutputwidgetdata.h"
#include "systemcontrol/shared/stupgradeprocessdata.h"

#include <QList>
#include <QMap>
#include <QStringList>
#include <functional>

// The rules by which the window's firmware trees follow the card records: which cards
// and parts a tree shows, where versions and progress go, and the tick rules of the
// header box. Pure functions over FInfo nodes; the caller owns the tree and announces
// the changes to its views.
class FirmwareTree
{
public:
    // Tells whether a card kind's "Component/..." switch is on.
    using ComponentSwitch = std::function<bool(const QString &configKey)>;

    // Appends one card node per present record to root (which is expected empty), with
    // its parts, and returns the output cards (types 3, 4, 8, 9 and 13) as card number
    // and name pairs, in record order.
    static std::list<ST_OutputWidgetData> build(FInfo *root, const QList<ProgramInfo> &programs,
                                                const ComponentSwitch &componentEnabled);
    // The node of one card record, with its parts; null for a record of type 0.
    static FInfo *makeCard(const ProgramInfo &record, const ComponentSwitch &componentEnabled);

    // Copies the records' versions and dates into the matching cards' parts; a version
    // that is empty or "V0.0.0" shows as unknown. A card shows its MCU's version.
    static void copyVersions(FInfo *root, const QList<ProgramInfo> &programs);

    // The chosen package's version per part: every part whose image the package holds
    // (files: image file name -> module code) shows the version versions names for it, or
    // the unknown text; a comparable version below the part's installed one is marked
    // older. A part the package holds nothing for shows nothing. Call again after the
    // installed versions changed.
    static void applyPackageVersions(FInfo *root, const QMap<QString, QString> &files,
                                     const QMap<QString, QString> &versions);
    // The parts marked older, in tree order.
    static QList<const FInfo *> olderParts(const FInfo *root);

    // Progress of one upgrade step. The bootloader path (progressFlag) reaches the parts
    // of that part type in every card; the normal path the parts of that part type in the
    // cards of that card type that belong to the run (runParts, fixed when it started),
    // whatever their ticks say now.
    static void applyProgress(FInfo *root, const ST_UpgradeProcessData &d,
                              const QList<SelectedPart> &runParts);
    // The run failed: its part of cardType and partType (partType < 0: none named), and
    // any part of the run still being sent, say so instead of "Sending".
    static void markRunFailed(FInfo *root, const QList<SelectedPart> &runParts, int cardType, int partType);
    // The parts of the run named in partNames were written but could not be read back.
    static void markRunNotVerified(FInfo *root, const QList<SelectedPart> &runParts,
                                   const QStringList &partNames);

    // The header box: every selectable card takes the state and passes it to its
    // selectable parts; the selectable parts of an unselectable card take it directly.
    static void checkAll(FInfo *root, bool checked);
    // Every card that may be ticked is ticked, and there is one.
    static bool allCardsChecked(const FInfo *root);

    // Every part and card takes the port; a card without parts keeps its own.
    static void applyPortName(FInfo *root, const QString &portName);
    static void setCheckable(FInfo *root, bool checkable);
    // Progress 0 and no status text on every part of the run.
    static void resetRunProgress(FInfo *root, const QList<SelectedPart> &runParts);
    static int tickedPartCount(const FInfo *root);
};
