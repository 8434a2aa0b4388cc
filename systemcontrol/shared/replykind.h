#pragma once
// The kinds of CommonType::ST_CmdType and the open modes of a serial link: one list for the
// decoders that tag replies, the link that relays them, the controllers that take them (a
// controller's registry key is its kind) and the pages and commands that address the
// controllers. The numbers travel between threads and processes' logs as they are; they
// never change.
//
// Header-only; it depends on nothing of the program.

// CommonType::ST_CmdType::kind: the addressee of a request or a decoded reply.
enum class ReplyKind : int
{
    Fireware = 1,  // version controller; EMB decoder: handshake (code 1) and version (code 5) replies
    Check = 2,     // self-check controller; EMB decoder: version reply as self-check answer (code 16)
    Handshake = 3, // EMB decoder: handshake reply of a link (code 0, text the port); output and alarm read it
    Upgrade = 6,   // upgrade controller; EMB decoder: acknowledge of a transfer data block (code 6)
    BootloaderReply = 8, // bootloader decoder: raw bytes received from a link in bootloader mode (code 0)
    OutSet = 9, // output settings controller; EMB decoder: output setting, timing, reset and transfer replies
    Alarm = 10, // host resource alarm controller; no decoder tags it
    BoardIdentity = 13, // bootloader decoder: the end-of-bootloader marker with the board's identity (code 0)
};

// The same as the int the tag carries.
constexpr int kindOf(ReplyKind kind)
{
    return static_cast<int>(kind);
}

// SerialportController::switchMode / mode(): how a link's port is open.
enum class LinkMode : int
{
    Linked = 0,     // normal mode: EMB frames, 1048576 baud 8N1 (after the handshake when one is sent)
    Bootloader = 1, // bootloader mode: raw bytes, 115200 baud 8E1
    Closed = 2,     // the port is closed (also before the first open)
};

constexpr int modeOf(LinkMode mode)
{
    return static_cast<int>(mode);
}
