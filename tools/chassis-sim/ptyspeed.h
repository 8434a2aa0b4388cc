#pragma once
// The line rate the program has set on the pty slave, read through the master.
// Kept apart from termios.h: the termios2 structure lives in asm/termbits.h, which
// clashes with it.

struct LineSpeed
{
    unsigned baud = 0;        // bits per second
    unsigned bitsPerByte = 0; // start + data + parity + stop bits
};

// Reads the slave's settings from the master fd (Linux hands a pty master the settings
// of its slave). False when the call fails or the line has no rate (B0).
bool readLineSpeed(int masterFd, LineSpeed *speed);
