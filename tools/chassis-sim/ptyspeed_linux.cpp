#include "ptyspeed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

bool readLineSpeed(int masterFd, LineSpeed *speed)
{
    struct termios2 settings = {};
    if (ioctl(masterFd, TCGETS2, &settings) != 0) {
        return false;
    }
    // The kernel fills c_ospeed for standard rates as well as for BOTHER.
    if (settings.c_ospeed == 0) {
        return false;
    }
    unsigned dataBits = 8;
    switch (settings.c_cflag & CSIZE) {
    case CS5:
        dataBits = 5;
        break;
    case CS6:
        dataBits = 6;
        break;
    case CS7:
        dataBits = 7;
        break;
    default:
        break;
    }
    const unsigned parityBits = (settings.c_cflag & PARENB) ? 1 : 0;
    const unsigned stopBits = (settings.c_cflag & CSTOPB) ? 2 : 1;
    speed->baud = settings.c_ospeed;
    speed->bitsPerByte = 1 + dataBits + parityBits + stopBits;
    return true;
}
