// Bootloader images that cannot be written whole are told apart before anything is sent.
#include "systemcontrol/bootloaderimage.h"

#include <gtest/gtest.h>

namespace {

QByteArray image(quint32 headerLength, int programBytes)
{
    QByteArray header(256, '\0');
    for (int i = 0; i < 4; ++i)
        header[i] = char((headerLength >> (8 * i)) & 0xFF);
    return header + QByteArray(programBytes, char(0xA5));
}

TEST(BootloaderImage, OnlyAnImageThatFitsTheFlashWholeIsWritten)
{
    const struct
    {
        const char *name;
        QByteArray image;
        const char *problem; // empty: none
    } cases[] = {
        {"one byte", image(1, 1), ""},
        {"header shorter than the program", image(10, 1000), ""},
        {"the largest that fits", image(0x80000 - 256, 0x80000 - 256), ""},
        {"one byte too large, header small", image(1000, 0x80000 - 255),
         "the image is 524289 bytes (524033 of program after its header), more than the 524288 bytes of the "
         "board's flash"},
        {"header claims more than follows", image(1001, 1000),
         "its header gives 1001 bytes of program, but only 1000 follow the header"},
        {"header length 0", image(0, 64), "its header gives a program length of 0"},
        {"header only", image(5, 0), "the image is 256 bytes: no program after its 256-byte header"},
        {"empty", QByteArray(), "the image is empty: no header and no program"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BootloaderImage::problem(c.image).toStdString(), std::string(c.problem));
    }
}

} // namespace
