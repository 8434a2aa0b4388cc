#pragma once

#include <QString>
#include <QtGlobal>

// Line control of a serial device that is already open: speed (any rate, also rates the
// system has no constant for), framing, flow control, modem lines and driver latency.
// It works on the handle the caller's port object owns and never opens or closes it.
// One backend per system (serialline_linux.cpp); the Linux one needs the kernel's own
// termios2 declarations, which cannot share a translation unit with <termios.h>, so
// nothing of the system's serial headers shows in this header.
class SerialLine
{
public:
#ifdef Q_OS_WIN
    using NativeHandle = void *;
#else
    using NativeHandle = int;
#endif

    struct Settings
    {
        quint32 baudRate = 0;
        int characterSize = 8; // 5..8
        quint8 parity = 0;     // 0 none, 1 odd, 2 even
        quint8 stopBits = 0;   // 0 one, 1 one and a half, 2 two
    };

    // Applies, in this order, the baud rate, flow control none, parity, stop bits and
    // character size, each by reading the device state and writing it back changed.
    // A value out of range stops there and returns false with "invalid parity value",
    // "invalid stop_bits value", "invalid character_size value" or "invalid baud_rate value"
    // in *error. A setting the device refuses is logged and skipped (a pseudo-terminal,
    // for instance, has no one-and-a-half stop bits), so the result is still true.
    static bool applySettings(NativeHandle handle, const Settings &settings, QString *error);

    // Reads the device's current line settings back (speed as a number, also for rates set
    // with applySettings that have no system constant). False when the device refuses.
    static bool readSettings(NativeHandle handle, Settings *settings);

    // Asks the driver to pass received bytes on at once instead of after its latency
    // timer (ASYNC_LOW_LATENCY). False when the driver refuses, as a pseudo-terminal does.
    static bool requestLowLatency(NativeHandle handle);

    // Raises DTR and RTS, which the chassis' adapter expects held on. False when the
    // device has no modem lines (a pseudo-terminal).
    static bool raiseModemLines(NativeHandle handle);
};
