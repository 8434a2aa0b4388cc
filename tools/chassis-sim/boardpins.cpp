#include "boardpins.h"

using namespace SimAdapterProtocol;

BoardPins::BoardPins(bool boot0High) : m_mode(boot0High ? BoardMode::Bootloader : BoardMode::Normal) {}

BoardPins::Change BoardPins::apply(quint8 pattern)
{
    const quint8 outputs = quint8(pattern >> kDirectionShift);
    const quint8 levels = pattern & 0x0F;
    const bool resetReleased = (outputs & kResetPin) ? (levels & kResetPin) != 0 : true;
    const bool boot0High = (outputs & kBoot0Pin) ? (levels & kBoot0Pin) != 0 : false;

    const bool wasReleased = m_resetReleased;
    m_resetReleased = resetReleased;
    if (wasReleased && !resetReleased) {
        m_mode = BoardMode::Reset;
        return Change::HeldReset;
    }
    if (!wasReleased && resetReleased) {
        m_mode = boot0High ? BoardMode::Bootloader : BoardMode::Normal;
        return Change::Booted;
    }
    // BOOT0 matters only at the moment reset is released.
    return Change::None;
}

void BoardPins::startFirmware()
{
    if (m_mode == BoardMode::Bootloader) {
        m_mode = BoardMode::Normal;
    }
}
