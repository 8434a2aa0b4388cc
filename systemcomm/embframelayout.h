#pragma once
// Byte layout of the EMB frame, the one framed format of the normal device link.
// Every offset, length and flag bit that the packer, the decoder and the
// controllers need is named here and nowhere else. Multi-byte fields are little-endian.
#include <QtGlobal>

namespace EmbFrame {

// Head bytes: a request starts 55 BB, a reply BB 55.
constexpr quint8 kRequestHead0 = 0x55;
constexpr quint8 kRequestHead1 = 0xBB;
constexpr quint8 kReplyHead0 = 0xBB;
constexpr quint8 kReplyHead1 = 0x55;

// Base header (always present).
constexpr int kOffsetHead0 = 0;
constexpr int kOffsetHead1 = 1;
constexpr int kOffsetVersion = 2;
constexpr int kOffsetPriority = 3;
constexpr int kOffsetReserved = 4;
constexpr int kOffsetFrameType = 5;
constexpr int kOffsetSequence = 6;    // 2 bytes
constexpr int kOffsetFrameLength = 8; // 2 bytes: whole frame size minus kLengthFieldBias

// Request head (12 bytes).
constexpr int kOffsetRequestHead = 10; // flags byte
constexpr int kOffsetHeadReserved = 11;
constexpr int kOffsetHeadWord = 12;  // 2 bytes
constexpr int kOffsetHeadExtra = 14; // 8 bytes

// Command header (8 bytes) and data.
constexpr int kOffsetCmdCode = 22;    // 4 bytes
constexpr int kOffsetErrCode = 26;    // 2 bytes
constexpr int kOffsetDataLength = 28; // 2 bytes
constexpr int kOffsetData = 30;

constexpr int kBaseHeaderLength = 10;
constexpr int kRequestHeadLength = 12;
constexpr int kCmdHeaderLength = 8;
constexpr int kChecksumLength = 2;
constexpr int kHeadWordLength = 2;
constexpr int kHeadExtraLength = 8;
constexpr int kCmdCodeLength = 4;
constexpr int kErrCodeLength = 2;
constexpr int kDataLengthLength = 2;
constexpr int kSequenceLength = 2;
constexpr int kFrameLengthLength = 2;

// The frame length field counts everything after the base header.
constexpr int kLengthFieldBias = kBaseHeaderLength;
// Template with both header parts and room for the checksum.
constexpr int kTemplateLength = kBaseHeaderLength + kRequestHeadLength + kCmdHeaderLength + kChecksumLength;
static_assert(kTemplateLength == 32, "EMB template is 32 bytes");

constexpr int kFrameCapacity = 8192;                          // the packer's frame buffer
constexpr int kMaxPayload = kFrameCapacity - kTemplateLength; // 8160
constexpr int kMaxData = 8192;                                // data area of an unpacked reply

// Shortest byte run that can be an EMB frame at all, and the shortest that carries a body.
constexpr int kMinFrameLength = kBaseHeaderLength;
constexpr int kMinBodyFrameLength = kOffsetData;

// Frame type of a frame that carries a command body.
constexpr quint8 kFrameTypeBody = 1;
// Value of the reserved byte 11 in every request.
constexpr quint8 kHeadReservedValue = 1;

// Request-head flags byte (offset 10).
constexpr quint8 kFlagA = 0x80;
constexpr quint8 kFlagB = 0x40;
constexpr quint8 kFlagWrite = 0x20;
constexpr quint8 kFlagC = 0x10;
constexpr quint8 kHeadTypeMask = 0x0F;

// What every frame starts from before the packer fills it in. Byte 13 of the request
// head template is overwritten by the head word of each request.
constexpr quint8 kBaseHeaderTemplate[kBaseHeaderLength] = {0x55, 0xBB, 0x00, 0x00, 0x00,
                                                           0x01, 0x00, 0x00, 0x00, 0x00};
constexpr quint8 kRequestHeadTemplate[kRequestHeadLength] = {0x00, 0x01, 0x00, 0x01, 0x00, 0x00,
                                                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// The sequence counter never takes this value: it restarts at 0 instead.
constexpr quint32 kSequenceWrap = 0xFFFF;

} // namespace EmbFrame
