#pragma once

#include <QByteArray>

// What a board sends from its bootloader to say which board it is: four bytes, found
// anywhere in the bytes received since the request (whole bytes only). Shared by the
// bootloader decoder, which ends an exchange on it, and those who name the board.
namespace BoardIdentity {

enum class Board
{
    None,
    CaptureCard,
    Backplane
};

Board of(const QByteArray &bytes);

} // namespace BoardIdentity
