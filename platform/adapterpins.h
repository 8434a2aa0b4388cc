#pragma once
// The CBUS pin patterns that restart the board's microcontroller into its serial
// bootloader or back into its firmware, and the waits between them. Every adapter
// backend drives the same sequence, so the values live here once.
//
// A pattern is the FT232R CBUS bit-bang byte: the high nibble makes CBUS3..CBUS0
// outputs, the low nibble gives their levels. CBUS3 drives the reset line (released
// when high), CBUS2 drives BOOT0 (sampled when reset is released).
#include <QtGlobal>

#include <chrono>

namespace AdapterPins {

// FT_SetBitMode mode value of CBUS bit-bang.
constexpr quint8 kCbusBitBangMode = 0x20;

// Enter: BOOT0 high while reset is held, then release reset.
constexpr quint8 kEnterFirst = 0xF4;
constexpr quint8 kEnterSecond = 0xFC;
// Leave: all low (reset held, BOOT0 low), then release reset.
constexpr quint8 kLeaveFirst = 0xF0;
constexpr quint8 kLeaveSecond = 0xF8;

// Wait after each pattern and after the closing log line.
constexpr std::chrono::milliseconds kStepWait{500};

struct Sequence
{
    quint8 first;
    quint8 second;
    const char *doneMessage; // logged (Qt debug) once the second pattern has settled
};

constexpr Sequence sequence(bool enter)
{
    return enter ? Sequence{kEnterFirst, kEnterSecond, "In ISP Mode !!!\n"}
                 : Sequence{kLeaveFirst, kLeaveSecond, "Exit ISP Mode !!!\n"};
}

} // namespace AdapterPins
