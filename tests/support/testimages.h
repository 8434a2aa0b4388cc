#pragma once
// Firmware images for the upgrade tests, shared by the command-line and window tests.
#include <QByteArray>

namespace TestImages {

// An image that the simulator reports under the given version once installed: the
// version, date and length markers at byte 64, every other byte depending on its
// position. Written whole through the bootloader it is a program the simulator's
// microcontroller starts (the length marker names the whole image).
inline QByteArray versionedImage(const QByteArray &version, int length, int seed)
{
    QByteArray image(length, '\0');
    for (int i = 0; i < length; ++i)
        image[i] = char((i * 13 + seed) & 0xFF);
    const QByteArray marker = "KESTREL-VERSION=" + version + '\0' + "KESTREL-DATE=2026-12-13 12:00:00" +
                              '\0' + "KESTREL-LENGTH=" + QByteArray::number(length) + '\0';
    image.replace(64, marker.size(), marker);
    return image;
}

// The microcontroller's image: a 256-byte header holding the program length, then the program.
inline QByteArray mcuImage(const QByteArray &program)
{
    QByteArray header(256, '\0');
    for (int i = 0; i < 4; ++i)
        header[i] = char((program.size() >> (8 * i)) & 0xFF);
    return header + program;
}

} // namespace TestImages
