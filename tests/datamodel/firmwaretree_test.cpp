// The firmware tree rules: which cards and parts show, where versions and progress go,
// and the header box's ticks.
#include "common/languagetable.h"
#include "datamodel/firewaremodel.h"
#include "datamodel/firmwaretree.h"
#include "support/testpaths.h"
#include "systemcontrol/shared/commontype.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

ProgramInfo record(int cardType, int slot, int partGroup, const QString &port = QStringLiteral("/dev/pts/9"))
{
    ProgramInfo r;
    r.setCardType(cardType);
    r.setSlot(slot);
    r.setPartGroup(partGroup);
    r.setPresent(1);
    r.setPortName(port);
    return r;
}

QStringList names(const QList<FInfo *> &nodes)
{
    QStringList out;
    for (const FInfo *n : nodes)
        out << n->name;
    return out;
}

class FirmwareTreeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(languageTable().loadFile(QDir(TestPaths::binDir()).filePath("LanguageEN_COMMON.xml")));
    }
    static bool allOn(const QString &) { return true; }
    FInfo root;
};

TEST_F(FirmwareTreeTest, BuildsCardsWithTheirPartsAndHandsOutTheOutputCards)
{
    ProgramInfo absent = record(3, 4, 5);
    absent.setPresent(0);
    const QList<ProgramInfo> programs{FirewareModel::defaultOutputUnit(), record(3, 1, 5), absent, record(6, 0, 6)};
    const std::list<ST_OutputWidgetData> outputs = FirmwareTree::build(&root, programs, allOn);

    ASSERT_EQ(names(root.children),
              QStringList({"OUTPUT_1xDP1.2_1xHDMI2.0_4xHDMI1.3", "Out02 DVI Output Card", "Backplane"}));
    const FInfo *unit = root.children.at(0);
    EXPECT_EQ(names(unit->children), QStringList({"MCU", "FPGA", "IC1", "IC2", "IC3"}));
    EXPECT_EQ(unit->children.at(2)->fileName, "IC_00.dat");
    EXPECT_EQ(unit->version, "Unknown");
    const FInfo *dvi = root.children.at(1);
    EXPECT_EQ(names(dvi->children), QStringList({"MCU", "FPGA"}));
    EXPECT_EQ(dvi->children.at(1)->row, 1);
    EXPECT_EQ(dvi->children.at(1)->parent, dvi);

    // Output cards only, numbered by slot, in record order.
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs.front().displayName, "OUTPUT_1xDP1.2_1xHDMI2.0_4xHDMI1.3");
    EXPECT_EQ(outputs.back().cardNumber, 1);
    EXPECT_EQ(outputs.back().displayName, "Out02 DVI Output Card");
}

TEST_F(FirmwareTreeTest, ASwitchedOffKindIsShownButCannotBeTicked)
{
    const auto dviOff = [](const QString &key) { return key != "Component/OUTPUT_DVI_SL"; };
    FirmwareTree::build(&root, {record(3, 0, 5), record(8, 1, 5), FirewareModel::defaultOutputUnit()}, dviOff);
    ASSERT_EQ(root.children.size(), 3);
    EXPECT_FALSE(root.children.at(0)->selectable);
    EXPECT_FALSE(root.children.at(0)->children.at(0)->selectable);
    EXPECT_TRUE(root.children.at(1)->selectable);
    for (const FInfo *part : root.children.at(2)->children)
        EXPECT_TRUE(part->selectable) << part->name.toStdString();
}

TEST_F(FirmwareTreeTest, VersionsGoToTheMatchingCardAndAZeroVersionIsUnknown)
{
    ProgramInfo unit = FirewareModel::defaultOutputUnit();
    unit.setSlot(0);
    FirmwareTree::build(&root, {unit, record(3, 2, 5)}, allOn);

    unit.setVersion(0, "V2.1.0");
    unit.setDate(0, "2026-12-01 08:00:00");
    unit.setVersion(1, "V0.0.0");
    unit.setDate(1, "2026-12-01 09:00:00");
    unit.setVersion(2, "");
    ProgramInfo otherSlot = record(3, 5, 5);
    otherSlot.setVersion(0, "V9.9.9");
    FirmwareTree::copyVersions(&root, {unit, otherSlot});

    const FInfo *u = root.children.at(0);
    EXPECT_EQ(u->version, "V2.1.0"); // the card shows its MCU
    EXPECT_EQ(u->children.at(0)->version, "V2.1.0");
    EXPECT_EQ(u->children.at(0)->date, "2026-12-01 08:00:00");
    EXPECT_EQ(u->children.at(1)->version, "Unknown");
    EXPECT_EQ(u->children.at(2)->version, "Unknown");
    EXPECT_EQ(root.children.at(1)->children.at(0)->version, "Unknown"); // slot 2 got no answer
}

// The Package column per part: nothing before a package and for a part the package holds
// nothing for; the image's version, or unknown when it names none; "older" only when both
// versions are numbers and the package's is below; and it follows new installed versions.
TEST_F(FirmwareTreeTest, PackageVersionsShowPerPartWithTheOlderMark)
{
    ProgramInfo unit = FirewareModel::defaultOutputUnit();
    unit.setSlot(0);
    FirmwareTree::build(&root, {unit}, allOn);
    FInfo *u = root.children.at(0);
    for (const FInfo *part : u->children)
        EXPECT_TRUE(part->packageText.isEmpty()) << part->name.toStdString();

    unit.setVersion(CommonType::MCU, "V1.2.10");
    unit.setVersion(CommonType::IC1, "V1.2.10");
    unit.setVersion(CommonType::IC2, "V1.2.10");
    unit.setVersion(CommonType::FPGA, "V0.0.0"); // shown as unknown
    FirmwareTree::copyVersions(&root, {unit});
    const QMap<QString, QString> files{{"MCU_A.dat", "01020304"},
                                       {"FPGA_A.dat", "01020304"},
                                       {"IC_00.dat", "01020304"},
                                       {"IC_01.dat", "01020304"}};
    const QMap<QString, QString> versions{
        {"MCU_A.dat", "V1.2.9"}, {"FPGA_A.dat", "V1.0.0"}, {"IC_00.dat", "V1.2.11"}};
    FirmwareTree::applyPackageVersions(&root, files, versions);

    struct Expect
    {
        const char *text;
        bool older;
    };
    const Expect expected[] = {
        {"V1.2.9 (older)", true}, // MCU: 9 < 10 as numbers
        {"V1.0.0", false},        // FPGA: installed unknown, never older
        {"V1.2.11", false},       // IC1: newer
        {"Unknown", false},       // IC2: the image names no version
        {"", false},              // IC3: no image in the package
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(u->children.at(i)->name.toStdString());
        EXPECT_EQ(u->children.at(i)->packageText, expected[i].text);
        EXPECT_EQ(u->children.at(i)->packageOlder, expected[i].older);
    }
    EXPECT_TRUE(u->packageText.isEmpty()); // the card row shows none
    ASSERT_EQ(FirmwareTree::olderParts(&root).size(), 1);
    EXPECT_EQ(FirmwareTree::olderParts(&root).first()->name, "MCU");

    // The board reports an older MCU now: the package's is no longer older.
    unit.setVersion(CommonType::MCU, "V1.0.0");
    FirmwareTree::copyVersions(&root, {unit});
    FirmwareTree::applyPackageVersions(&root, files, versions);
    EXPECT_EQ(u->children.at(0)->packageText, "V1.2.9");
    EXPECT_TRUE(FirmwareTree::olderParts(&root).isEmpty());
}

TEST_F(FirmwareTreeTest, ProgressReachesThePartsOfItsPath)
{
    FirmwareTree::build(&root, {FirewareModel::defaultOutputUnit(), record(3, 0, 5)}, allOn);
    FInfo *unit = root.children.at(0);
    FInfo *dvi = root.children.at(1);
    // The run writes the unit's FPGA. Ticks do not matter: the unit's FPGA was unticked
    // after the start, the DVI card's FPGA ticked.
    const QList<SelectedPart> run{SelectedPart{false, 13, unit->slot, 1}};
    unit->children.at(1)->checked = false;
    dvi->children.at(1)->checked = true;

    struct Row
    {
        const char *name;
        ST_UpgradeProcessData d;
        double unitFpga;
        const char *unitText;
        double dviFpga;
    };
    const Row rows[] = {
        {"normal path, the run's part of the card type", {40, 0, 13, 1, false, false}, 40, "Sending", 0},
        {"normal path, done", {100, 0, 13, 1, false, false}, 100, "Succeeded", 0},
        {"normal path, other card type", {70, 0, 3, 1, false, false}, 100, "Succeeded", 0},
        {"bootloader path reaches every card", {30, 0, 13, 1, true, false}, 30, "Upgrading", 30},
        {"bootloader path, reading back", {60, 0, 13, 1, true, false, true}, 60, "Verifying", 60},
        {"bootloader path, done", {100, 0, 13, 1, true, false}, 100, "Finished", 100},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        FirmwareTree::applyProgress(&root, r.d, run);
        EXPECT_EQ(unit->children.at(1)->progress, r.unitFpga);
        EXPECT_EQ(unit->children.at(1)->statusText.toStdString(), r.unitText);
        EXPECT_EQ(dvi->children.at(1)->progress, r.dviFpga);
        EXPECT_EQ(unit->children.at(0)->progress, 0); // another part type
    }
}

// A failed run: the part it failed on, and one left half sent, say so; a part written
// whole keeps its success, a part outside the run keeps its text.
TEST_F(FirmwareTreeTest, AFailedRunMarksItsFailedPartAndNoOther)
{
    struct Row
    {
        const char *name;
        int cardType, partType; // what the failure names
        const char *fpga, *ic1, *ic2, *ic3;
    };
    const Row rows[] = {
        {"the part being sent", 13, 2, "Succeeded", "Failed", "", "Sending"},
        {"no part named: the half-sent one", 0, -1, "Succeeded", "Failed", "", "Sending"},
        {"a part not begun (its image did not decrypt)", 13, 3, "Succeeded", "Failed", "Failed", "Sending"},
        {"another card type's part", 3, 2, "Succeeded", "Failed", "", "Sending"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        FInfo tree;
        FirmwareTree::build(&tree, {FirewareModel::defaultOutputUnit()}, allOn);
        FInfo *unit = tree.children.at(0);
        const int slot = unit->slot;
        const QList<SelectedPart> run{{false, 13, slot, 1}, {false, 13, slot, 2}, {false, 13, slot, 3}};
        FirmwareTree::applyProgress(&tree, {100, 0, 13, 1, false, false}, run);
        FirmwareTree::applyProgress(&tree, {40, 0, 13, 2, false, false}, run);
        unit->children.at(4)->statusText = "Sending"; // IC3: not in the run
        FirmwareTree::markRunFailed(&tree, run, r.cardType, r.partType);
        EXPECT_EQ(unit->children.at(1)->statusText.toStdString(), r.fpga);
        EXPECT_EQ(unit->children.at(2)->statusText.toStdString(), r.ic1);
        EXPECT_EQ(unit->children.at(3)->statusText.toStdString(), r.ic2);
        EXPECT_EQ(unit->children.at(4)->statusText.toStdString(), r.ic3);
        EXPECT_EQ(unit->children.at(2)->progress, 40); // the bar shows how far it got
    }
}

// A run that ends written, not verified: the parts it names, and only those of the run,
// say so; their bars stay where the run left them.
TEST_F(FirmwareTreeTest, PartsNotReadBackAreMarked)
{
    FirmwareTree::build(&root, {FirewareModel::defaultOutputUnit()}, allOn);
    FInfo *unit = root.children.at(0);
    const int slot = unit->slot;
    const QList<SelectedPart> run{{false, 13, slot, 0}, {false, 13, slot, 1}};
    FirmwareTree::applyProgress(&root, {100, 0, 13, 0, true, false}, run);
    FirmwareTree::applyProgress(&root, {100, 0, 13, 1, false, false}, run);
    unit->children.at(2)->statusText = "Finished"; // IC1: not in the run
    FirmwareTree::markRunNotVerified(&root, run, {"MCU", "IC1"});
    EXPECT_EQ(unit->children.at(0)->statusText.toStdString(), "Not verified");
    EXPECT_EQ(unit->children.at(0)->progress, 100);
    EXPECT_EQ(unit->children.at(1)->statusText.toStdString(), "Succeeded");
    EXPECT_EQ(unit->children.at(2)->statusText.toStdString(), "Finished");
}

TEST_F(FirmwareTreeTest, HeaderBoxTicksWhatMayBeTicked)
{
    const auto dviOff = [](const QString &key) { return key != "Component/OUTPUT_DVI_SL"; };
    FirmwareTree::build(&root, {record(3, 0, 5), FirewareModel::defaultOutputUnit()}, dviOff);
    FirmwareTree::checkAll(&root, true);
    EXPECT_FALSE(root.children.at(0)->checked);
    EXPECT_FALSE(root.children.at(0)->children.at(0)->checked);
    EXPECT_TRUE(root.children.at(1)->checked);
    EXPECT_EQ(FirmwareTree::tickedPartCount(&root), 5);
    // The card switched off cannot be ticked, so it does not keep the header box unticked.
    EXPECT_TRUE(FirmwareTree::allCardsChecked(&root));
    FirmwareTree::checkAll(&root, false);
    EXPECT_EQ(FirmwareTree::tickedPartCount(&root), 0);
    EXPECT_FALSE(FirmwareTree::allCardsChecked(&root));
    // Nothing that may be ticked: nothing is "all ticked".
    root.children.at(1)->selectable = false;
    EXPECT_FALSE(FirmwareTree::allCardsChecked(&root));
}

TEST_F(FirmwareTreeTest, APortReachesEveryCardWithParts)
{
    FirmwareTree::build(&root, {FirewareModel::defaultOutputUnit()}, allOn);
    auto *bare = new FInfo;
    bare->portName = "keep";
    root.appendChild(bare);
    FirmwareTree::applyPortName(&root, "/dev/ttyUSB3");
    EXPECT_EQ(root.children.at(0)->portName, "/dev/ttyUSB3");
    EXPECT_EQ(root.children.at(0)->children.at(4)->portName, "/dev/ttyUSB3");
    EXPECT_EQ(bare->portName, "keep");
}

// A card whose microcontroller waits in its bootloader: its MCU says so and is ticked, the
// parts that cannot be reached are not selectable, and a version answer does not cover it.
TEST_F(FirmwareTreeTest, AnMcuInItsBootloaderIsMarkedAndKeepsItsStateThroughVersions)
{
    ProgramInfo unit = record(13, 0, 11);
    unit.setMcuInBootloader(true);
    FirmwareTree::build(&root, {unit}, allOn);
    const FInfo *card = root.children.at(0);
    const FInfo *mcu = card->children.at(0);
    EXPECT_TRUE(mcu->needsFirmware);
    EXPECT_TRUE(mcu->checked);
    EXPECT_TRUE(mcu->selectable);
    EXPECT_EQ(mcu->version, QString::fromUtf8("in bootloader \u2014 needs its firmware"));
    EXPECT_EQ(card->version, mcu->version);
    for (int i = 1; i < card->children.size(); ++i) {
        EXPECT_FALSE(card->children.at(i)->selectable) << i;
        EXPECT_FALSE(card->children.at(i)->needsFirmware) << i;
    }

    ProgramInfo answered = record(13, 0, 11);
    answered.setVersion(0, QStringLiteral("V1.0.0"));
    answered.setVersion(1, QStringLiteral("F1.0.0"));
    FirmwareTree::copyVersions(&root, {answered});
    EXPECT_EQ(mcu->version, QString::fromUtf8("in bootloader \u2014 needs its firmware"));
    EXPECT_EQ(card->children.at(1)->version, "F1.0.0");
}

} // namespace
