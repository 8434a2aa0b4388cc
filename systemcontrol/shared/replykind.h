#pragma once
// The tags of CommonType::ST_CmdType and the open modes of a serial link: one list for the
// decoders that tag replies, the link that relays them, the controllers that take them (a
// controller's registry key is its kind) and the pages and commands that address the
// controllers. The numbers travel between threads and appear in the logs; they never change.
//
// Header-only; it depends on nothing of the program.

// CommonType::ST_CmdType::kind: the addressee of a request or a decoded reply.
enum class ReplyKind : int
{
    // Version controller. EMB decoder: the handshake reply (Identity) and version replies
    // (VersionAnswer).
    Fireware = 1,
    // Self-check controller. EMB decoder: version replies read as self-check answers.
    Check = 2,
    // EMB decoder: a link's handshake reply (HandshakeReply, text the port); the output and
    // alarm controllers learn the chassis port from it.
    Handshake = 3,
    // Upgrade controller. EMB decoder: a transfer data block acknowledged (BlockAck).
    Upgrade = 6,
    // Bootloader decoder: raw bytes received from a link in bootloader mode (RawData).
    BootloaderReply = 8,
    // Output settings controller. EMB decoder: output setting, timing, reset and transfer
    // replies.
    OutSet = 9,
    // Host resource alarm controller; no decoder tags it.
    Alarm = 10,
    // Bootloader decoder: the board's identification that ends a bootloader exchange (RawData).
    BoardIdentity = 13,
};

// The same as the int the tag carries.
constexpr int kindOf(ReplyKind kind)
{
    return static_cast<int>(kind);
}

// CommonType::ST_CmdType::code of the decoders' tags; the kind they come with is named.
namespace ReplyCode {
constexpr int HandshakeReply = 0;   // Handshake: handshake reply
constexpr int Identity = 1;         // Fireware: handshake reply, for the card record
constexpr int VersionAnswer = 5;    // Fireware: version reply (command 0x00000001)
constexpr int BlockAck = 6;         // Upgrade: transfer data block written (0x02000400)
constexpr int TimingWrite = 11;     // OutSet: output timing written (0x01000300)
constexpr int TimingRead = 12;      // OutSet: output timing read (0x01000300)
constexpr int CheckAnswer = 16;     // Check: version reply (0x00000001)
constexpr int FactoryReset = 18;    // OutSet: reset to factory settings (0x00000005)
constexpr int TransferRead = 19;    // OutSet: transfer state read (0x02000401)
constexpr int InterfaceRead = 20;   // OutSet: output setting 0x01000104 read
constexpr int OutputModeRead = 21;  // OutSet: output setting 0x01000103 read
constexpr int OutputModeWrite = 24; // OutSet: output setting 0x01000103 written
constexpr int InterfaceWrite = 25;  // OutSet: output setting 0x01000104 written
constexpr int SplitModeWrite = 26;  // OutSet: output setting 0x01000105 written
constexpr int SplitModeRead = 27;   // OutSet: output setting 0x01000105 read
constexpr int RawData = 0;          // BootloaderReply, BoardIdentity: the bytes as received
} // namespace ReplyCode

// SerialportController::switchMode / mode(): how a link's port is open.
enum class LinkMode : int
{
    // Normal mode: EMB frames, 1048576 baud 8N1 (linked once the handshake is answered).
    Linked = 0,
    // Bootloader mode: raw bytes, 115200 baud 8E1.
    Bootloader = 1,
    // The port is closed (also before the first open and while a handshake is unanswered).
    Closed = 2,
};

constexpr int modeOf(LinkMode mode)
{
    return static_cast<int>(mode);
}
