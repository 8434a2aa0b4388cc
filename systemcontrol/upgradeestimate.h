#pragma once

#include <QtGlobal>

// How long writing a part is expected to take, for the plan shown before a run. An
// estimate from the line, not a measurement: the bytes that cross the line at its rate
// (device link 1048576 baud with 10 bits a byte; bootloader 115200 baud, 8E1, 11 bits a
// byte), a turnaround allowance per acknowledged block or chunk, and the fixed waits of
// the upgrade run (ControllerFirewareUpgrade: the start command's settling, the adapter's
// steps, the erase's settling, the board's restart). The board's own work (flash erase and
// programming times) is not known here and not included. Pure functions; any thread.
class UpgradeEstimate
{
public:
    // Bytes written to the part: the whole image over the device link; the program after
    // the 256-byte header through the bootloader. imageBytes is the decrypted image's size.
    static qint64 writtenBytes(int cardType, int partType, qint64 imageBytes);
    // Milliseconds for writing one part whose decrypted image has imageBytes bytes.
    static qint64 partMs(int cardType, int partType, qint64 imageBytes);
    // Milliseconds of the end of a run: the equipment's restart, the reopening of the port
    // and the version check.
    static qint64 restartMs();
    // The part goes through the board's serial bootloader (the output unit's MCU).
    static bool viaBootloader(int cardType, int partType);
};
