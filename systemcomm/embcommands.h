#pragma once

#include <QtGlobal>

// EMB command codes, shared by the program, its decoder and the chassis simulator.
namespace EmbCommand {

constexpr quint32 Handshake = 0x00000000;       // read, data byte 0x00
constexpr quint32 Version = 0x00000001;         // read: version query and self-check sub-queries
constexpr quint32 FactoryReset = 0x00000005;    // write
constexpr quint32 OutputSetting103 = 0x01000103;
constexpr quint32 OutputSetting104 = 0x01000104;
constexpr quint32 OutputSetting105 = 0x01000105;
constexpr quint32 OutputTiming = 0x01000300;
constexpr quint32 TransferStart = 0x02000100;   // write
constexpr quint32 TransferBlock = 0x02000400;   // write
constexpr quint32 TransferState = 0x02000401;   // read
constexpr quint32 DeviceLogLine = 0x02000500;   // from the chassis
constexpr quint32 HostResourceReport = 0xE0000010;
constexpr quint32 HostPortStateReport = 0xE0000300;

} // namespace EmbCommand

namespace DeviceIdentity {

// Carried by the chassis' handshake reply at data bytes 1..4 (wire bytes 54 53 45 4B).
constexpr quint32 Identifier = 0x4B455354;
constexpr int IdentifierOffset = 1;

} // namespace DeviceIdentity
