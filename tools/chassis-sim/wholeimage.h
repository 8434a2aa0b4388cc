#pragma once
// When the microcontroller's flash holds a program it starts. The program carries the text
// "KESTREL-LENGTH=<decimal>": its own length in bytes from the start of the flash, the
// digits ended by any byte that is not one. The flash is whole when that text and the
// version marker "KESTREL-VERSION=" both lie inside that length and every byte of it was
// programmed since its page was last erased; a real part checks a length field and a
// checksum the same way before it jumps to the program. A flash that is not whole keeps
// the board in its bootloader (see ChassisSim).
#include <QByteArray>
#include <QString>

class FlashMemory;

namespace WholeImage {

// Empty when the flash is whole; otherwise why it is not, for the log.
QString problem(const FlashMemory &flash);

// The program the board leaves the factory with: whole, carrying the given version and
// date.
QByteArray factoryProgram(const QByteArray &version, const QByteArray &date);

} // namespace WholeImage
