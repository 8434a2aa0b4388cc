#pragma once

#include <QByteArray>

// What a board sends from its bootloader to say which board it is, matched in the hex
// text of a received chunk (a pattern may start in the middle of a byte). Shared by the
// bootloader decoder, which ends an exchange on it, and those who name the board.
namespace BoardIdentity {

enum class Board
{
    None,
    CaptureCard,
    Backplane
};

Board of(const QByteArray &chunk);

} // namespace BoardIdentity
