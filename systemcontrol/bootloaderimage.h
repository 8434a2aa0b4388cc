#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The decrypted image of a part written through its bootloader: a 256-byte header whose
// first four bytes (little-endian) give the program's length, then the program, which goes
// to the flash whole. Checked before anything is sent, so that no flash is erased for a
// write that cannot end.
class BootloaderImage
{
public:
    static constexpr int HeaderSize = 256;
    // The flash of the boards written this way, from its start address; the image with its
    // header must fit it.
    static constexpr quint32 FlashSize = 0x80000;

    // Why the image cannot be written whole, or empty when it can.
    static QString problem(const QByteArray &image);
};
