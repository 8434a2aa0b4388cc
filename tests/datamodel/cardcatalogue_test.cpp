// The card catalogue and the firmware records.
#include "datamodel/cardcatalogue.h"
#include "datamodel/firewaremodel.h"
#include "systemcontrol/shared/commontype.h"

#include <gtest/gtest.h>

namespace {

// One expected row per known card type. An empty string means the catalogue must return empty text
// for that type.
struct CardRow
{
    int type;
    const char *prefix;
    const char *tag;
    const char *configKey;
};

// Type 7 is absent. Types 10 and 11 have a prefix but no tag, types 1 and 13 have no prefix, and
// types 5, 6 and 10 to 13 have no configuration switch.
const CardRow cardRows[] = {
    {1, "", "IN_SL_HDMI_SDL", "Component/INPUT_SDL_HDMI_SL"},
    {2, "IN_4K_HDMI_SDI_", "IN_4K_HDMI_SDI", "Component/INPUT_SDI_HDMI_4K"},
    {3, "OUT_DVI_", "OUT_DVI", "Component/OUTPUT_DVI_SL"},
    {4, "OUT_4K_HDMI_DP_", "OUT_4K_HDMI_DP", "Component/OUTPUT_DP_HDMI_4K"},
    {5, "LED_", "LED", ""},
    {6, "BACK_", "BACK", ""},
    {8, "OUT_HDMI_", "OUT_SL_HDMI", "Component/OUTPUT_HDMI_SL"},
    {9, "OUT_SL_SDI_", "OUT_SL_SDI", "Component/OUTPUT_SDI_SL"},
    {10, "PCIE_SL_", "", ""},
    {11, "PCIE_SL_", "", ""},
    {12, "PCIE_SL_", "PCIE_SL", ""},
    {13, "", "VK4800", ""},
};

// Besides the listed types, 0, 7, 14 and -1 must be unknown, so the known range has a gap at 7 and
// ends at 13.
TEST(CardCatalogueTest, EveryTypeHasItsPrefixTagAndSwitch)
{
    for (const CardRow &row : cardRows) {
        SCOPED_TRACE(row.type);
        EXPECT_TRUE(CardCatalogue::isKnownType(row.type));
        EXPECT_EQ(CardCatalogue::kindPrefix(row.type).toStdString(), row.prefix);
        EXPECT_EQ(CardCatalogue::tag(row.type).toStdString(), row.tag);
        EXPECT_EQ(CardCatalogue::configKey(row.type).toStdString(), row.configKey);
    }
    for (int unknown : {0, 7, 14, -1})
        EXPECT_FALSE(CardCatalogue::isKnownType(unknown)) << unknown;
}

// Most rows follow the pattern tag + "_" + part + ".dat". For example, type 8 has the tag
// OUT_SL_HDMI, so part IC1 gives "OUT_SL_HDMI_IC1.dat" even though its prefix is OUT_HDMI_. Type
// 13 uses its own names instead. Type 12 still gets its FPGA file when the group is Unknow, while
// MCU is outside the MCU1_MCU2_IMAGE group and yields an empty name. Type 10 has no tag and no
// files.
TEST(CardCatalogueTest, ImageFileNames)
{
    struct Row
    {
        int type;
        int group;
        int part;
        const char *file;
    };
    const Row rows[] = {
        {13, CommonType::MCU_FPGA_IC2, CommonType::MCU, "MCU_A.dat"},
        {13, CommonType::MCU_FPGA_IC2, CommonType::FPGA, "FPGA_A.dat"},
        {13, CommonType::MCU_FPGA_IC2, CommonType::IC1, "IC_00.dat"},
        {13, CommonType::MCU_FPGA_IC2, CommonType::IC2, "IC_01.dat"},
        {13, CommonType::MCU_FPGA_IC2, CommonType::IC3, "IC_02.dat"},
        {12, CommonType::MCU_FPGA, CommonType::MCU, "PCIE_SL_MCU.dat"},
        {12, CommonType::Unknow, CommonType::FPGA, "PCIE_SL_FPGA.dat"},
        {3, CommonType::MCU_FPGA, CommonType::FPGA, "OUT_DVI_FPGA.dat"},
        {8, CommonType::MCU_FPGA_IC1, CommonType::IC1, "OUT_SL_HDMI_IC1.dat"},
        {5, CommonType::MCU1_MCU2_IMAGE, CommonType::IMAGE, "LED_IMAGE.dat"},
        {5, CommonType::MCU1_MCU2_IMAGE, CommonType::MCU, ""}, // not a part of that group
        {10, CommonType::MCU_FPGA, CommonType::MCU, ""},       // no image files
    };
    for (const Row &r : rows) {
        EXPECT_EQ(CardCatalogue::imageFileName(r.type, r.group, r.part).toStdString(), r.file)
            << r.type << "/" << r.part;
    }
}

// The lists are compared as a whole, so the order of the parts within a group is part of the
// contract.
TEST(CardCatalogueTest, PartGroups)
{
    EXPECT_EQ(
        CardCatalogue::partsOfGroup(CommonType::MCU_FPGA_IC2),
        (QList<int>{CommonType::MCU, CommonType::FPGA, CommonType::IC1, CommonType::IC2, CommonType::IC3}));
    EXPECT_EQ(CardCatalogue::partsOfGroup(CommonType::MCU1_MCU2_IMAGE),
              (QList<int>{CommonType::MCU1, CommonType::MCU2, CommonType::IMAGE}));
    EXPECT_TRUE(CardCatalogue::partsOfGroup(CommonType::Unknow).isEmpty());
}

// For type 3 the unit index is written as a two-digit number after "Out", so index 2 gives "Out02
// DVI ".
TEST(CardCatalogueTest, OutputUnitName)
{
    EXPECT_EQ(CardCatalogue::displayName(13, 0), QStringLiteral("OUTPUT_1xDP1.2_1xHDMI2.0_4xHDMI1.3"));
    EXPECT_TRUE(CardCatalogue::displayName(3, 2).startsWith(QStringLiteral("Out02 DVI ")));
}

// The copy takes every field except spare, which stays false. An empty version text still counts
// as a version entry. clear() resets presence, slot (to -1), part group and versions, but keeps
// the port name.
TEST(ProgramInfoTest, CopyTakesEverythingButSpare)
{
    ProgramInfo a;
    a.setSpare(true);
    a.setLinkIndex(4);
    a.setPortName("ttyUSB0");
    a.setCardType(13);
    a.setPresent(1);
    a.setVersion(CommonType::MCU, "V1");
    a.setDate(CommonType::MCU, "2026");
    const ProgramInfo b(a);
    EXPECT_FALSE(b.spare());
    EXPECT_EQ(b.linkIndex(), 4);
    EXPECT_EQ(b.portName(), QStringLiteral("ttyUSB0"));
    EXPECT_TRUE(b.isPresent());
    EXPECT_EQ(b.version(CommonType::MCU), QStringLiteral("V1"));
    EXPECT_FALSE(b.hasVersion(CommonType::FPGA));

    ProgramInfo c = b;
    c.setVersion(CommonType::FPGA, QString());
    EXPECT_TRUE(c.hasVersion(CommonType::FPGA)); // an empty text is still a version entry
    c.clear();
    EXPECT_FALSE(c.isPresent());
    EXPECT_EQ(c.slot(), -1);
    EXPECT_EQ(c.partGroup(), CommonType::Unknow);
    EXPECT_FALSE(c.hasVersion(CommonType::MCU));
    EXPECT_EQ(c.portName(), QStringLiteral("ttyUSB0")); // the port is not part of clear()
}

// A default model holds one program of type 13 with group MCU_FPGA_IC2, one capture program of
// type 12, and a block size of 2048. A copy keeps the connected flag and the programs, but resets
// the device id to 0 and has no capture programs.
TEST(FirewareModelTest, DefaultsAndCopy)
{
    FirewareModel model;
    ASSERT_EQ(model.programs().size(), 1);
    EXPECT_EQ(model.programs().first().cardType(), 13);
    EXPECT_EQ(model.programs().first().partGroup(), CommonType::MCU_FPGA_IC2);
    ASSERT_EQ(model.capturePrograms().size(), 1);
    EXPECT_EQ(model.capturePrograms().first().cardType(), 12);
    EXPECT_EQ(model.blockSize(), 2048);

    model.setConnected(true);
    model.setDeviceId(7);
    const FirewareModel copy(model);
    EXPECT_TRUE(copy.connected());
    EXPECT_EQ(copy.deviceId(), 0);
    EXPECT_TRUE(copy.capturePrograms().isEmpty());
    EXPECT_EQ(copy.programs().size(), 1);
}

} // namespace
