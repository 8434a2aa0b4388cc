// The device link's named constants against the values the chassis firmware uses, written
// out here by hand. The simulator shares the program's constants, so a wrong constant
// would pass every simulator test; this table is what catches it.
#include "systemcomm/embcommands.h"
#include "systemcomm/embframelayout.h"
#include "systemcontrol/outputsetlayout.h"

#include <gtest/gtest.h>

namespace {

struct Constant
{
    const char *name;
    qint64 value;    // the program's constant
    qint64 expected; // the wire value
};

TEST(WireConstantsTest, CommandCodesAndOffsetsAreTheChassisValues)
{
    const Constant constants[] = {
        // Command codes.
        {"Handshake", EmbCommand::Handshake, 0x00000000},
        {"Version", EmbCommand::Version, 0x00000001},
        {"FactoryReset", EmbCommand::FactoryReset, 0x00000005},
        {"OutputSetting103", EmbCommand::OutputSetting103, 0x01000103},
        {"OutputSetting104", EmbCommand::OutputSetting104, 0x01000104},
        {"OutputSetting105", EmbCommand::OutputSetting105, 0x01000105},
        {"OutputTiming", EmbCommand::OutputTiming, 0x01000300},
        {"TransferStart", EmbCommand::TransferStart, 0x02000100},
        {"TransferBlock", EmbCommand::TransferBlock, 0x02000400},
        {"TransferState", EmbCommand::TransferState, 0x02000401},
        {"DeviceLogLine", EmbCommand::DeviceLogLine, 0x02000500},
        {"HostResourceReport", EmbCommand::HostResourceReport, 0xE0000010},
        {"HostPortStateReport", EmbCommand::HostPortStateReport, 0xE0000300},
        {"Identifier", DeviceIdentity::Identifier, 0x4B455354},
        {"IdentifierOffset", DeviceIdentity::IdentifierOffset, 1},
        // Frame heads and header offsets.
        {"kRequestHead0", EmbFrame::kRequestHead0, 0x55},
        {"kRequestHead1", EmbFrame::kRequestHead1, 0xBB},
        {"kReplyHead0", EmbFrame::kReplyHead0, 0xBB},
        {"kReplyHead1", EmbFrame::kReplyHead1, 0x55},
        {"kOffsetVersion", EmbFrame::kOffsetVersion, 2},
        {"kOffsetPriority", EmbFrame::kOffsetPriority, 3},
        {"kOffsetFrameType", EmbFrame::kOffsetFrameType, 5},
        {"kOffsetSequence", EmbFrame::kOffsetSequence, 6},
        {"kOffsetFrameLength", EmbFrame::kOffsetFrameLength, 8},
        {"kOffsetRequestHead", EmbFrame::kOffsetRequestHead, 10},
        {"kOffsetHeadWord", EmbFrame::kOffsetHeadWord, 12},
        {"kOffsetHeadExtra", EmbFrame::kOffsetHeadExtra, 14},
        {"kOffsetCmdCode", EmbFrame::kOffsetCmdCode, 22},
        {"kOffsetErrCode", EmbFrame::kOffsetErrCode, 26},
        {"kOffsetDataLength", EmbFrame::kOffsetDataLength, 28},
        {"kOffsetData", EmbFrame::kOffsetData, 30},
        {"kLengthFieldBias", EmbFrame::kLengthFieldBias, 10},
        {"kTemplateLength", EmbFrame::kTemplateLength, 32},
        {"kFrameTypeBody", EmbFrame::kFrameTypeBody, 1},
        {"kFlagWrite", EmbFrame::kFlagWrite, 0x20},
        // Output settings payload offsets.
        {"TimingBlockSize", OutputSetLayout::TimingBlockSize, 25},
        {"TimingHead", OutputSetLayout::TimingHead, 0},
        {"HTotal", OutputSetLayout::HTotal, 1},
        {"HActive", OutputSetLayout::HActive, 3},
        {"HSync", OutputSetLayout::HSync, 5},
        {"HFrontPorch", OutputSetLayout::HFrontPorch, 7},
        {"VTotal", OutputSetLayout::VTotal, 9},
        {"VActive", OutputSetLayout::VActive, 11},
        {"VSync", OutputSetLayout::VSync, 13},
        {"VFrontPorch", OutputSetLayout::VFrontPorch, 15},
        {"FrameRate100", OutputSetLayout::FrameRate100, 17},
        {"HPolarity", OutputSetLayout::HPolarity, 19},
        {"VPolarity", OutputSetLayout::VPolarity, 20},
        {"TimingTail", OutputSetLayout::TimingTail, 21},
        {"Reserved", OutputSetLayout::Reserved, 22},
        {"PixelClock", OutputSetLayout::PixelClock, 23},
        {"OutputModeWriteLead", OutputSetLayout::OutputModeWriteLead, 0x02},
        {"InterfaceSelectorDp", OutputSetLayout::InterfaceSelectorDp, 1},
        {"InterfaceSelectorOther", OutputSetLayout::InterfaceSelectorOther, 2},
        {"InterfaceCodeDp", OutputSetLayout::InterfaceCodeDp, 4},
        {"SplitModeWriteLead", OutputSetLayout::SplitModeWriteLead, 0x00},
        {"TransferArea", OutputSetLayout::TransferArea, 0x1000},
        {"ReplyValue", OutputSetLayout::ReplyValue, 1},
        {"ReplyInterface", OutputSetLayout::ReplyInterface, 2},
        {"ReplyCustomTiming", OutputSetLayout::ReplyCustomTiming, 8},
    };
    for (const Constant &c : constants)
        EXPECT_EQ(c.value, c.expected) << c.name;

    const quint8 factoryReset[] = {0x00, 0x01, 0x00, 0x10};
    ASSERT_EQ(sizeof OutputSetLayout::FactoryReset, sizeof factoryReset);
    for (size_t i = 0; i < sizeof factoryReset; ++i)
        EXPECT_EQ(OutputSetLayout::FactoryReset[i], factoryReset[i]) << "FactoryReset byte " << i;
}

} // namespace
