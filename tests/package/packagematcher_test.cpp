// Package entries, matching them against the firmware tree and the cards, and the
// upgrade items built from the ticked parts.
#include "datamodel/cardcatalogue.h"
#include "datamodel/finfo.h"
#include "datamodel/programinfo.h"
#include "package/packageentry.h"
#include "package/packagematcher.h"
#include "package/upgradeitembuilder.h"
#include "systemcontrol/shared/commontype.h"

#include <QDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The checks run in the order MCU, then FPGA, then IC_00 to IC_02, whatever the position in the
// name. So FPGA_MCU.dat is an MCU and IC_00_FPGA.dat an FPGA. Matching is case-sensitive, and
// IC_03 and IC1 are unknown.
TEST(PackageEntryTest, PartTypeByTheFirstTextTheNameContains)
{
    const struct
    {
        const char *name;
        int part;
    } rows[] = {
        {"MCU_A.dat", CommonType::MCU},       {"FPGA_A.dat", CommonType::FPGA},
        {"IC_00.dat", CommonType::IC1},       {"IC_01.dat", CommonType::IC2},
        {"IC_02.dat", CommonType::IC3},       {"FPGA_MCU.dat", CommonType::MCU},
        {"IC_00_FPGA.dat", CommonType::FPGA}, {"mcu_a.dat", CommonType::Unknow},
        {"IC_03.dat", CommonType::Unknow},    {"IC1.dat", CommonType::Unknow},
    };
    for (const auto &row : rows)
        EXPECT_EQ(PackageEntry::partTypeOfFileName(row.name), row.part) << row.name;
}

// Entries come in QMap key order, where upper case sorts before lower case: FPGA_A, then MCU_A,
// then mcu_a. Every entry here gets card type 13, and none is marked fromCaptureTree.
TEST(PackageEntryTest, EntriesInFileNameOrderWithPathsBelowTheDescriptionFolder)
{
    const QMap<QString, QString> files = {
        {"MCU_A.dat", "11111111"}, {"FPGA_A.dat", "22222222"}, {"mcu_a.dat", "33333333"}};
    const QList<PackageEntry> entries = PackageEntry::fromDescription(files, "/pkg/DATA_M620");
    ASSERT_EQ(entries.size(), 3);
    const struct
    {
        const char *path;
        const char *code;
        int part;
    } expected[] = {{"/pkg/DATA_M620/FPGA_A.dat", "22222222", CommonType::FPGA},
                    {"/pkg/DATA_M620/MCU_A.dat", "11111111", CommonType::MCU},
                    {"/pkg/DATA_M620/mcu_a.dat", "33333333", CommonType::Unknow}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].filePath, QDir::toNativeSeparators(expected[i].path));
        EXPECT_EQ(entries[i].moduleCode, QString(expected[i].code));
        EXPECT_EQ(entries[i].partType, expected[i].part);
        EXPECT_EQ(entries[i].cardType, 13);
        EXPECT_FALSE(entries[i].fromCaptureTree);
    }
}

// A tree as the main window builds it: the output unit with its five parts and an
// output card of type 3 with MCU and FPGA.
std::unique_ptr<FInfo> buildTree()
{
    // The lambda adds a card node holding the group in partType and its slot and port. Under it
    // goes one ticked child per part of the group, named by CardCatalogue. The root is held by the
    // unique_ptr.
    auto root = std::make_unique<FInfo>();
    auto addCard = [&](int cardType, int group, int slot, const char *port) {
        auto *card = new FInfo;
        card->cardType = cardType;
        card->partType = group;
        card->slot = slot;
        card->portName = port;
        for (int part : CardCatalogue::partsOfGroup(group)) {
            auto *node = new FInfo;
            node->cardType = cardType;
            node->partType = part;
            node->fileName = CardCatalogue::imageFileName(cardType, group, part);
            node->checked = true;
            card->appendChild(node);
        }
        root->appendChild(card);
    };
    // The group of card 13 yields the five parts the tests index (MCU, FPGA, IC1, IC2, IC3) at
    // slot 0. Card 3 has MCU and FPGA at slot 2.
    addCard(13, CommonType::MCU_FPGA_IC2, 0, "/dev/ttyUSB0");
    addCard(3, CommonType::MCU_FPGA, 2, "/dev/ttyUSB1");
    return root;
}

TEST(PackageMatcherTest, OffersExactlyThePartsWhoseImageThePackageHolds)
{
    auto root = buildTree();
    const QMap<QString, QString> files = {
        {"FPGA_A.dat", "1"}, {"IC_01.dat", "2"}, {"mcu_a.dat", "3"}, {"OUT_DVI_FPGA.dat", "4"}};

    // Three parts are offered: the unit's FPGA and IC2, and card 3's FPGA. mcu_a.dat matches
    // nothing.
    EXPECT_EQ(PackageMatcher::matchTree(root.get(), files), 3);

    const FInfo *unit = root->children[0];
    // A part ends both selectable and ticked exactly when it is offered, and a card with any
    // offered part is selectable and ticked too.
    const bool offered[] = {false, true, false, true, false}; // MCU FPGA IC1 IC2 IC3
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(unit->children[i]->selectable, offered[i]) << i;
        EXPECT_EQ(unit->children[i]->checked, offered[i]) << i;
    }
    EXPECT_TRUE(unit->selectable && unit->checked);
    const FInfo *dvi = root->children[1];
    EXPECT_FALSE(dvi->children[0]->selectable || dvi->children[0]->checked);
    EXPECT_TRUE(dvi->children[1]->selectable && dvi->children[1]->checked);

    // A package for nothing of this tree: every card and part ends unselectable and unticked.
    EXPECT_EQ(PackageMatcher::matchTree(root.get(), {{"mcu_a.dat", "3"}}), 0);
    for (const FInfo *card : root->children) {
        EXPECT_FALSE(card->selectable || card->checked);
        for (const FInfo *part : card->children)
            EXPECT_FALSE(part->selectable || part->checked);
    }
}

// The result lists parts in part order, not in file order. IC_02 and MCU_A give MCU then IC3 for
// card 13, PCIE_SL_MCU.dat counts only for card 12, and a default record is offered nothing.
TEST(PackageMatcherTest, OfferedPartsOfACardRecord)
{
    ProgramInfo unit;
    unit.setCardType(13);
    unit.setPartGroup(CommonType::MCU_FPGA_IC2);
    EXPECT_EQ(PackageMatcher::offeredParts(
                  unit, {{"IC_02.dat", "x"}, {"MCU_A.dat", "y"}, {"PCIE_SL_MCU.dat", "z"}}),
              QList<int>({CommonType::MCU, CommonType::IC3}));
    ProgramInfo capture;
    capture.setCardType(12);
    capture.setPartGroup(CommonType::MCU_FPGA);
    EXPECT_EQ(PackageMatcher::offeredParts(capture, {{"PCIE_SL_MCU.dat", "z"}}),
              QList<int>({CommonType::MCU}));
    EXPECT_TRUE(PackageMatcher::offeredParts(ProgramInfo(), {{"MCU_A.dat", "y"}}).isEmpty());
}

// Only entries with card 13 and the asked part qualify, in entry order (MCU_A, then MCU_B). Each
// item carries the port it was given.
TEST(UpgradeItemBuilderTest, ItemsForAPartComeFromEveryEntryOfThatPart)
{
    const QList<PackageEntry> entries = PackageEntry::fromDescription(
        {{"MCU_A.dat", "AAAAAAAA"}, {"MCU_B.dat", "BBBBBBBB"}, {"FPGA_A.dat", "CCCCCCCC"}}, "/pkg");
    const QList<UpgradeFileItem> items =
        UpgradeItemBuilder::itemsForPart(entries, 13, CommonType::MCU, "COM3");
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].moduleCode, QStringLiteral("AAAAAAAA"));
    EXPECT_EQ(items[1].filePath, QDir::toNativeSeparators("/pkg/MCU_B.dat"));
    for (const UpgradeFileItem &item : items) {
        EXPECT_EQ(item.portName, QStringLiteral("COM3"));
        EXPECT_EQ(item.cardType, 13);
        EXPECT_EQ(item.partType, CommonType::MCU);
        EXPECT_FALSE(item.fromCaptureTree);
    }
    EXPECT_TRUE(UpgradeItemBuilder::itemsForPart(entries, 3, CommonType::MCU, "COM3").isEmpty());
    EXPECT_TRUE(UpgradeItemBuilder::itemsForPart(entries, 13, CommonType::IC1, "COM3").isEmpty());
}

// After matching, the unit offers MCU_A, FPGA_A and IC_02 (its IC3). MCU is then unticked, and
// card 3's FPGA is ticked with no entry behind it. selectedParts follows tree order: unit FPGA,
// unit IC3, card 3's FPGA. Only the first two have files, and they take the unit's port.
TEST(UpgradeItemBuilderTest, PlanFromTheTickedPartsInTreeOrder)
{
    auto root = buildTree();
    const QMap<QString, QString> files = {
        {"FPGA_A.dat", "22222222"}, {"IC_02.dat", "55555555"}, {"MCU_A.dat", "11111111"}};
    PackageMatcher::matchTree(root.get(), files);
    // Unticking the MCU drops MCU_A from both the selected parts and the files.
    root->children[0]->children[0]->checked = false; // operator unticks the MCU
    // An offered-looking part without an entry still counts as selected but gives no item.
    root->children[1]->children[1]->checked = true;

    const UpgradePlan plan =
        UpgradeItemBuilder::planFromTree(root.get(), PackageEntry::fromDescription(files, "/p"), "V9");

    EXPECT_EQ(plan.packageVersion, QStringLiteral("V9"));
    ASSERT_EQ(plan.selectedParts.size(), 3);
    EXPECT_EQ(plan.selectedParts[0].partType, CommonType::FPGA);
    EXPECT_EQ(plan.selectedParts[1].partType, CommonType::IC3);
    EXPECT_EQ(plan.selectedParts[1].cardType, 13);
    EXPECT_EQ(plan.selectedParts[1].slot, 0);
    EXPECT_EQ(plan.selectedParts[2].cardType, 3);
    EXPECT_EQ(plan.selectedParts[2].slot, 2);
    ASSERT_EQ(plan.files.size(), 2);
    EXPECT_EQ(plan.files[0].filePath, QDir::toNativeSeparators("/p/FPGA_A.dat"));
    EXPECT_EQ(plan.files[1].filePath, QDir::toNativeSeparators("/p/IC_02.dat"));
    EXPECT_EQ(plan.files[1].moduleCode, QStringLiteral("55555555"));
    EXPECT_EQ(plan.files[1].portName, QStringLiteral("/dev/ttyUSB0"));
}

} // namespace
