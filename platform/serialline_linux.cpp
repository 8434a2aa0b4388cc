// Kept apart from every file that includes <termios.h> (boost.asio's serial port does):
// the kernel's termios2 from <asm/termbits.h> redefines the same names.
#include "platform/serialline.h"

#include <QDebug>

#include <asm/termbits.h>
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Reads the device's line state, lets change() edit it and writes it back. The device
// refusing either step is not an error of the caller: the setting stays as it was.
template <typename Change> void changeLineState(int fd, const char *what, Change change)
{
    struct termios2 state;
    std::memset(&state, 0, sizeof(state));
    if (::ioctl(fd, TCGETS2, &state) != 0) {
        qDebug().noquote() << QStringLiteral("serial line: reading the state for %1 refused: %2")
                                  .arg(QLatin1String(what), systemError());
        return;
    }
    change(state);
    if (::ioctl(fd, TCSETS2, &state) != 0) {
        qDebug().noquote()
            << QStringLiteral("serial line: setting %1 refused: %2").arg(QLatin1String(what), systemError());
    }
}

} // namespace

bool SerialLine::applySettings(NativeHandle fd, const Settings &settings, QString *error)
{
    auto fail = [error](const char *text) {
        if (error)
            *error = QLatin1String(text);
        return false;
    };

    if (settings.baudRate == 0)
        return fail("invalid baud_rate value");
    // BOTHER takes the rate as a number in both directions, so 1048576 works although
    // no Bnnn constant exists for it.
    changeLineState(fd, "baud_rate", [&settings](struct termios2 &s) {
        s.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
        s.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
        s.c_ospeed = settings.baudRate;
        s.c_ispeed = settings.baudRate;
    });

    changeLineState(fd, "flow_control", [](struct termios2 &s) {
        s.c_cflag &= ~tcflag_t(CRTSCTS);
        s.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    });

    if (settings.parity > 2)
        return fail("invalid parity value");
    changeLineState(fd, "parity", [&settings](struct termios2 &s) {
        if (settings.parity == 0) {
            s.c_iflag |= IGNPAR;
            s.c_iflag &= ~tcflag_t(INPCK);
            s.c_cflag &= ~tcflag_t(PARENB | PARODD);
            return;
        }
        // Check parity on input but keep all eight bits (no ISTRIP), drop no marks.
        s.c_iflag &= ~tcflag_t(IGNPAR | PARMRK | ISTRIP);
        s.c_iflag |= INPCK;
        s.c_cflag |= PARENB;
        if (settings.parity == 1)
            s.c_cflag |= PARODD;
        else
            s.c_cflag &= ~tcflag_t(PARODD);
    });

    if (settings.stopBits > 2)
        return fail("invalid stop_bits value");
    if (settings.stopBits == 1) {
        qDebug() << "serial line: one and a half stop bits are not available here; stop bits unchanged";
    } else {
        changeLineState(fd, "stop_bits", [&settings](struct termios2 &s) {
            if (settings.stopBits == 2)
                s.c_cflag |= CSTOPB;
            else
                s.c_cflag &= ~tcflag_t(CSTOPB);
        });
    }

    if (settings.characterSize < 5 || settings.characterSize > 8)
        return fail("invalid character_size value");
    changeLineState(fd, "character_size", [&settings](struct termios2 &s) {
        static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
        s.c_cflag &= ~tcflag_t(CSIZE);
        s.c_cflag |= sizes[settings.characterSize - 5];
    });
    return true;
}

bool SerialLine::readSettings(NativeHandle fd, Settings *settings)
{
    struct termios2 state;
    std::memset(&state, 0, sizeof(state));
    if (!settings || ::ioctl(fd, TCGETS2, &state) != 0)
        return false;
    settings->baudRate = state.c_ospeed;
    switch (state.c_cflag & CSIZE) {
    case CS5:
        settings->characterSize = 5;
        break;
    case CS6:
        settings->characterSize = 6;
        break;
    case CS7:
        settings->characterSize = 7;
        break;
    default:
        settings->characterSize = 8;
        break;
    }
    settings->parity = (state.c_cflag & PARENB) ? ((state.c_cflag & PARODD) ? 1 : 2) : 0;
    settings->stopBits = (state.c_cflag & CSTOPB) ? 2 : 0;
    return true;
}

bool SerialLine::requestLowLatency(NativeHandle fd)
{
    struct serial_struct serial;
    std::memset(&serial, 0, sizeof(serial));
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0)
        return false;
    serial.flags |= ASYNC_LOW_LATENCY;
    return ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
}

bool SerialLine::raiseModemLines(NativeHandle fd)
{
    int lines = TIOCM_DTR | TIOCM_RTS;
    return ::ioctl(fd, TIOCMBIS, &lines) == 0;
}
