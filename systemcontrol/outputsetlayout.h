#pragma once

#include <QtGlobal>

// Payloads of the output settings commands (little-endian; u16 = 2 bytes).
namespace OutputSetLayout {

// Timing block: payload of a timing write, data of a timing read reply.
constexpr int TimingBlockSize = 25;
constexpr int TimingHead = 0;
constexpr int HTotal = 1;
constexpr int HActive = 3;
constexpr int HSync = 5;
constexpr int HFrontPorch = 7;
constexpr int VTotal = 9;
constexpr int VActive = 11;
constexpr int VSync = 13;
constexpr int VFrontPorch = 15;
constexpr int FrameRate100 = 17;
constexpr int HPolarity = 19;
constexpr int VPolarity = 20;
constexpr int TimingTail = 21;
constexpr int Reserved = 22;
constexpr int PixelClock = 23;

// Reads of the settings carry one zero byte.
constexpr quint8 ReadSelector = 0x00;
// Output-mode write: 0x02, mode.
constexpr quint8 OutputModeWriteLead = 0x02;
// Interface write: selector, pass-through, interface code; selector 1 for DP.
constexpr quint8 InterfaceSelectorDp = 1;
constexpr quint8 InterfaceSelectorOther = 2;
constexpr int InterfaceCodeDp = 4;
// Split-mode write: 0x00, mode.
constexpr quint8 SplitModeWriteLead = 0x00;
// Factory reset payload.
constexpr quint8 FactoryReset[] = {0x00, 0x01, 0x00, 0x10};

// Data transfer (the card keeps one custom-timing byte).
constexpr quint32 TransferArea = 0x1000;
constexpr quint32 ZeroLengthSentAs = 15;
constexpr quint32 SetUpLengthForRead = 1;
constexpr quint32 ReadLength = 5;
constexpr int OffsetWidth = 4;

// Reply data offsets.
constexpr int ReplyValue = 1;        // output mode, split mode, pass-through
constexpr int ReplyInterface = 2;    // interface code
constexpr int ReplyCustomTiming = 8; // data-transfer read

} // namespace OutputSetLayout
