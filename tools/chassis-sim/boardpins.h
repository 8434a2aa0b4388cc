#pragma once
// The board's reset and BOOT0 lines as the adapter's CBUS pins drive them, and the
// state of the board that follows. Reset (CBUS3) holds the board while low; BOOT0
// (CBUS2) is sampled when reset is released: high starts the bootloader, low the
// firmware. A pin the pattern leaves as an input floats to the board's pull: reset is
// pulled up (released), BOOT0 pulled down (firmware).
#include "platform/sim/simadapterprotocol.h"

class BoardPins
{
public:
    using BoardMode = SimAdapterProtocol::BoardMode;

    enum class Change
    {
        None,      // the board keeps running as it was
        HeldReset, // the board just went into reset
        Booted     // the board just left reset and starts in mode()
    };

    // Power-up: reset released, BOOT0 as given.
    explicit BoardPins(bool boot0High);

    Change apply(quint8 pattern);
    // The bootloader jumped to the firmware (Go): the board runs it without a reset.
    void startFirmware();
    BoardMode mode() const { return m_mode; }

private:
    bool m_resetReleased = true;
    BoardMode m_mode;
};
