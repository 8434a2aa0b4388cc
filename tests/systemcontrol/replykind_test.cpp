// The reply kinds and link modes are numbers on the wire between the decoders, the link and
// the controllers (and in every log line that prints a tag): each one pinned to its value.
#include "systemcontrol/controllercheck.h"
#include "systemcontrol/controllerequipmentalarm.h"
#include "systemcontrol/controllerfireware.h"
#include "systemcontrol/controllerfirewareupgrade.h"
#include "systemcontrol/controlleroutset.h"
#include "systemcontrol/shared/replykind.h"

#include <gtest/gtest.h>

namespace {

TEST(ReplyKindTest, EveryKindCodeAndModeKeepsItsNumber)
{
    const struct
    {
        const char *name;
        int value;
        int expected;
    } rows[] = {
        {"ReplyKind::Fireware", kindOf(ReplyKind::Fireware), 1},
        {"ReplyKind::Check", kindOf(ReplyKind::Check), 2},
        {"ReplyKind::Handshake", kindOf(ReplyKind::Handshake), 3},
        {"ReplyKind::Upgrade", kindOf(ReplyKind::Upgrade), 6},
        {"ReplyKind::BootloaderReply", kindOf(ReplyKind::BootloaderReply), 8},
        {"ReplyKind::OutSet", kindOf(ReplyKind::OutSet), 9},
        {"ReplyKind::Alarm", kindOf(ReplyKind::Alarm), 10},
        {"ReplyKind::BoardIdentity", kindOf(ReplyKind::BoardIdentity), 13},
        // The controllers' registry keys are their kinds.
        {"ControllerFireware::Kind", ControllerFireware::Kind, 1},
        {"ControllerCheck::Kind", ControllerCheck::Kind, 2},
        {"ControllerFirewareUpgrade::Kind", ControllerFirewareUpgrade::Kind, 6},
        {"ControllerOutSet::Kind", ControllerOutSet::Kind, 9},
        {"ControllerEquipmentAlarm::Kind", ControllerEquipmentAlarm::Kind, 10},
        // Codes of the decoders' tags.
        {"ReplyCode::HandshakeReply", ReplyCode::HandshakeReply, 0},
        {"ReplyCode::Identity", ReplyCode::Identity, 1},
        {"ReplyCode::VersionAnswer", ReplyCode::VersionAnswer, 5},
        {"ReplyCode::BlockAck", ReplyCode::BlockAck, 6},
        {"ReplyCode::TimingWrite", ReplyCode::TimingWrite, 11},
        {"ReplyCode::TimingRead", ReplyCode::TimingRead, 12},
        {"ReplyCode::CheckAnswer", ReplyCode::CheckAnswer, 16},
        {"ReplyCode::FactoryReset", ReplyCode::FactoryReset, 18},
        {"ReplyCode::TransferRead", ReplyCode::TransferRead, 19},
        {"ReplyCode::InterfaceRead", ReplyCode::InterfaceRead, 20},
        {"ReplyCode::OutputModeRead", ReplyCode::OutputModeRead, 21},
        {"ReplyCode::OutputModeWrite", ReplyCode::OutputModeWrite, 24},
        {"ReplyCode::InterfaceWrite", ReplyCode::InterfaceWrite, 25},
        {"ReplyCode::SplitModeWrite", ReplyCode::SplitModeWrite, 26},
        {"ReplyCode::SplitModeRead", ReplyCode::SplitModeRead, 27},
        {"ReplyCode::RawData", ReplyCode::RawData, 0},
        // A write reply carries the code of the write the output controller was asked for.
        {"ControllerOutSet::CodeOutputMode", ControllerOutSet::CodeOutputMode, 24},
        {"ControllerOutSet::CodeInterface", ControllerOutSet::CodeInterface, 25},
        {"ControllerOutSet::CodeSplitMode", ControllerOutSet::CodeSplitMode, 26},
        {"ControllerOutSet::CodeFactoryReset", ControllerOutSet::CodeFactoryReset, 18},
        // SerialportController::switchMode and mode().
        {"LinkMode::Linked", modeOf(LinkMode::Linked), 0},
        {"LinkMode::Bootloader", modeOf(LinkMode::Bootloader), 1},
        {"LinkMode::Closed", modeOf(LinkMode::Closed), 2},
    };
    for (const auto &row : rows)
        EXPECT_EQ(row.value, row.expected) << row.name;
}

} // namespace
