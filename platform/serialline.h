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

    // How an exclusive open ended.
    enum class OpenResult
    {
        Opened,
        Busy,     // another program holds the port
        NotAPort, // the path is no terminal (a file, a folder, /dev/null, ...); refused at once
        Missing,  // nothing at the path
        Failed    // not permitted, ...
    };

    // Whether a port could be opened now, found without taking or configuring it.
    enum class Availability
    {
        Free,
        Busy,
        NotAPort,
        Missing // absent or not openable for reading and writing
    };

    // The termios2 flags and speeds of a line, as the kernel keeps them.
    struct LineState
    {
        quint32 iflag = 0;
        quint32 oflag = 0;
        quint32 cflag = 0;
        quint32 lflag = 0;
        quint32 ispeed = 0;
        quint32 ospeed = 0;
    };

    struct Settings
    {
        quint32 baudRate = 0;
        int characterSize = 8; // 5..8
        quint8 parity = 0;     // 0 none, 1 odd, 2 even
        quint8 stopBits = 0;   // 0 one, 1 one and a half, 2 two
    };

    // What the path is, from its status alone (nothing is opened): a character device may
    // be a port (whether it is a terminal shows only once open); anything else is refused
    // with a text that says what it is ("... is a regular file, not a serial port",
    // "... does not exist").
    static OpenResult checkPath(const QString &path, QString *error);

    // Opens a terminal for reading and writing, non-blocking, never as the controlling
    // terminal, and exclusively: an advisory lock (flock LOCK_EX|LOCK_NB) that every program
    // of ours takes, and the terminal's exclusive mode (TIOCEXCL) for everyone else. Only
    // character devices that are terminals are opened; anything else is refused at once.
    // A port another program holds gives Busy at once; the caller decides about retrying.
    // No line setting is changed here.
    static OpenResult openExclusive(const QString &path, NativeHandle *handle, QString *error);
    // Gives up the terminal's exclusive mode; call before closing a handle of openExclusive
    // (the lock goes with the handle).
    static void releaseExclusive(NativeHandle handle);
    // Gives up the exclusive mode of every terminal this process opened with openExclusive
    // and has not released. Async-signal-safe (no lock, no allocation), for a crash or
    // termination handler; it also runs by itself at a normal end of the process, since a
    // pseudo-terminal whose other side stays open would refuse everyone else afterwards.
    static void releaseAllExclusive();
    // Whether a port could be taken now, without changing any line setting: a port that one
    // of our programs holds (PortHold) is Busy without being opened; otherwise it is opened
    // and closed once. *reason (may be null) says why a port is not Free: "<path> is a
    // regular file, not a serial port", "port busy: <path> is held by <command> (PID <pid>)".
    static Availability probe(const QString &path, QString *reason = nullptr);
    // Discards what was received and not read yet (the kernel's and the adapter's queue).
    static bool discardInput(NativeHandle handle);

    // The line state that settings give from the current one: raw bytes (no echo, no line
    // editing, no character translation, no output processing, receiver on, modem
    // control lines ignored), the baud rate as a number (BOTHER), flow control none,
    // parity, stop bits and character size. A value out of range returns false with
    // "invalid baud_rate value", "invalid parity value", "invalid stop_bits value" or
    // "invalid character_size value" in *error. One and a half stop bits have no termios
    // form: the stop bits are left as they were.
    static bool computeLineState(const Settings &settings, LineState *state, QString *error);

    // Reads the device state, applies computeLineState and writes it back. A value out of
    // range returns false (error texts above) and changes nothing. A state the device
    // refuses is logged and the result is still true (a pseudo-terminal takes no parity).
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
