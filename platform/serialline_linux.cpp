// Kept apart from every file that includes <termios.h> (boost.asio's serial port does):
// the kernel's termios2 from <asm/termbits.h> redefines the same names.
#include "platform/serialline.h"

#include "platform/porthold.h"

#include <QDebug>
#include <QFile>

#include <asm/termbits.h>
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads errno at the moment of the call, so it must run before anything else that may change
// errno.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The descriptors of this process whose terminal is in exclusive mode, each kept as
// descriptor + 1 so that the zero-filled start means empty: a signal handler walks them
// without a lock.
constexpr int kExclusiveSlots = 32;
std::atomic<int> g_exclusive[kExclusiveSlots];
std::once_flag g_exitHook;

// Claims the first empty slot with a compare-exchange, so two threads never take the same slot;
// the first call also registers releaseAllExclusive to run at exit. With all 32 slots full the
// descriptor stays in exclusive mode unrecorded.
void rememberExclusive(int fd)
{
    std::call_once(g_exitHook, [] { std::atexit([] { SerialLine::releaseAllExclusive(); }); });
    for (std::atomic<int> &slot : g_exclusive) {
        int empty = 0;
        if (slot.compare_exchange_strong(empty, fd + 1))
            return;
    }
    qWarning() << "serial line: too many exclusive ports to release them at the end";
}

// Clears the slot holding fd + 1; a descriptor never recorded, e.g. when the slots were full,
// matches nothing and is ignored.
void forgetExclusive(int fd)
{
    for (std::atomic<int> &slot : g_exclusive) {
        int expected = fd + 1;
        if (slot.compare_exchange_strong(expected, 0))
            return;
    }
}

QString notAPort(const QString &path, const char *what)
{
    return QStringLiteral("%1 is %2, not a serial port").arg(path, QLatin1String(what));
}

} // namespace

SerialLine::OpenResult SerialLine::checkPath(const QString &path, QString *error)
{
    struct stat status;
    // stat follows links, so a symbolic link to a device is judged by the device it names.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        const int code = errno;
        if (code == ENOENT || code == ENOTDIR) {
            *error = QStringLiteral("%1 does not exist").arg(path);
            return OpenResult::Missing;
        }
        *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(code)));
        return OpenResult::Failed;
    }
    switch (status.st_mode & S_IFMT) {
    case S_IFCHR:
        return OpenResult::Opened; // may be a terminal; the open tells
    case S_IFREG:
        *error = notAPort(path, "a regular file");
        break;
    case S_IFDIR:
        *error = notAPort(path, "a directory");
        break;
    case S_IFIFO:
        *error = notAPort(path, "a named pipe");
        break;
    case S_IFSOCK:
        *error = notAPort(path, "a socket");
        break;
    case S_IFBLK:
        *error = notAPort(path, "a block device");
        break;
    default:
        *error = notAPort(path, "no device");
        break;
    }
    return OpenResult::NotAPort;
}

SerialLine::OpenResult SerialLine::openExclusive(const QString &path, NativeHandle *handle, QString *error)
{
    // Looked at before opening: opening a file for writing or a pipe is already too much.
    const OpenResult kind = checkPath(path, error);
    if (kind != OpenResult::Opened)
        return kind;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        *error = QString::fromLocal8Bit(std::strerror(code));
        // EBUSY: the terminal is in exclusive mode for another program.
        if (code == EBUSY)
            return OpenResult::Busy;
        // ENXIO and ENODEV, a device node whose hardware is gone, count as missing like an absent
        // path.
        return code == ENOENT || code == ENXIO || code == ENODEV ? OpenResult::Missing : OpenResult::Failed;
    }
    // A character device that is no terminal is closed before any lock is taken.
    if (!::isatty(fd)) {
        ::close(fd);
        *error = notAPort(path, "a character device that is not a terminal");
        return OpenResult::NotAPort;
    }
    // flock belongs to the open file description, so even a second open of the same port in this
    // process fails here and gets Busy.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(fd);
        *error = QString::fromLocal8Bit(std::strerror(code));
        return code == EWOULDBLOCK ? OpenResult::Busy : OpenResult::Failed;
    }
    // Exclusive mode is an extra guard only: when the terminal refuses it, the port stays open
    // with just the advisory lock and Opened is still returned.
    if (::ioctl(fd, TIOCEXCL) == 0)
        rememberExclusive(fd);
    else
        qDebug().noquote() << QStringLiteral("serial line: exclusive mode refused: %1").arg(systemError());
    *handle = fd;
    return OpenResult::Opened;
}

void SerialLine::releaseExclusive(NativeHandle fd)
{
    // The mode belongs to the terminal, not to this handle: a pseudo-terminal that stays
    // open on its other side would keep refusing everyone, this program included.
    forgetExclusive(fd);
    ::ioctl(fd, TIOCNXCL);
}

void SerialLine::releaseAllExclusive()
{
    // The slots must be lock-free atomics, since a lock-based atomic could deadlock inside a
    // signal handler.
    static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the slots");
    for (std::atomic<int> &slot : g_exclusive) {
        // 0 is an empty slot, any other value is descriptor + 1; TIOCNXCL errors are ignored, as
        // nothing can be done about them here.
        const int stored = slot.load();
        if (stored > 0)
            ::ioctl(stored - 1, TIOCNXCL);
    }
}

SerialLine::Availability SerialLine::probe(const QString &path, QString *reason)
{
    QString error;
    const auto answer = [&](Availability availability, const QString &why) {
        if (reason)
            *reason = why;
        return availability;
    };
    switch (checkPath(path, &error)) {
    case OpenResult::Opened:
        break;
    case OpenResult::NotAPort:
        return answer(Availability::NotAPort, error);
    // Missing and Failed from checkPath both count as Missing, since Availability has no Failed.
    default:
        return answer(Availability::Missing, error);
    }
    // A port in a run of one of our programs is not opened at all: even a short open and
    // close of the terminal is a touch of the board behind it.
    QString holder;
    // Both are asked before any open: heldHere looks in this process's registry, heldElsewhere
    // tries a shared lock on the port's lock file and names its holder from the file's text.
    if (PortHold::heldHere(path))
        return answer(Availability::Busy, QStringLiteral("port busy: %1 is held by this program").arg(path));
    if (PortHold::heldElsewhere(path, &holder))
        return answer(Availability::Busy, QStringLiteral("port busy: %1 is held by %2").arg(path, holder));
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // EBUSY comes from another program's TIOCEXCL; any other failure, permission included, is
        // reported as Missing.
        if (errno == EBUSY)
            return answer(Availability::Busy,
                          QStringLiteral("port busy: %1 is used by another program").arg(path));
        return answer(Availability::Missing, QStringLiteral("%1: %2").arg(path, systemError()));
    }
    if (!::isatty(fd)) {
        ::close(fd);
        return answer(Availability::NotAPort, notAPort(path, "a character device that is not a terminal"));
    }
    // The lock is only tested, not kept: closing fd drops it, so a program holding the port
    // through openExclusive shows as Busy.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd); // the lock goes with it
    if (!locked)
        return answer(Availability::Busy,
                      QStringLiteral("port busy: %1 is used by another program").arg(path));
    return answer(Availability::Free, QString());
}

bool SerialLine::discardInput(NativeHandle fd)
{
    // TCIFLUSH discards input only; output waiting to be sent is kept.
    return ::ioctl(fd, TCFLSH, TCIFLUSH) == 0;
}

bool SerialLine::computeLineState(const Settings &settings, LineState *s, QString *error)
{
    auto fail = [error](const char *text) {
        if (error)
            *error = QLatin1String(text);
        return false;
    };
    // Every value is checked before any flag changes, so a rejected setting leaves *s exactly as
    // it came.
    if (settings.baudRate == 0)
        return fail("invalid baud_rate value");
    if (settings.parity > 2)
        return fail("invalid parity value");
    if (settings.stopBits > 2)
        return fail("invalid stop_bits value");
    if (settings.characterSize < 5 || settings.characterSize > 8)
        return fail("invalid character_size value");

    // Raw bytes, as cfmakeraw gives them; the receiver on and the modem lines ignored.
    s->iflag &= ~quint32(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    s->oflag &= ~quint32(OPOST);
    s->lflag &= ~quint32(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // CLOCAL makes the line ignore carrier detect so nothing waits on modem status; CREAD enables
    // the receiver.
    s->cflag |= quint32(CREAD | CLOCAL);

    // BOTHER takes the rate as a number in both directions, so 1048576 works although
    // no Bnnn constant exists for it.
    s->cflag &= ~quint32(CBAUD | (CBAUD << IBSHIFT));
    // CBAUD << IBSHIFT is the input-speed field; BOTHER in both fields makes the kernel take
    // c_ispeed and c_ospeed as plain numbers.
    s->cflag |= quint32(BOTHER | (BOTHER << IBSHIFT));
    s->ospeed = settings.baudRate;
    s->ispeed = settings.baudRate;

    // Flow control is always off, so neither a byte value nor a modem line pauses the data.
    s->cflag &= ~quint32(CRTSCTS);
    s->iflag &= ~quint32(IXON | IXOFF | IXANY);

    if (settings.parity == 0) {
        s->iflag |= quint32(IGNPAR);
        s->iflag &= ~quint32(INPCK);
        s->cflag &= ~quint32(PARENB | PARODD);
    } else {
        // Check parity on input but keep all eight bits (no ISTRIP), mark nothing.
        s->iflag &= ~quint32(IGNPAR | PARMRK | ISTRIP);
        s->iflag |= quint32(INPCK);
        s->cflag |= quint32(PARENB);
        if (settings.parity == 1)
            s->cflag |= quint32(PARODD);
        else
            s->cflag &= ~quint32(PARODD);
    }

    // stopBits 1 matches neither branch, so CSTOPB keeps its current value.
    if (settings.stopBits == 2)
        s->cflag |= quint32(CSTOPB);
    else if (settings.stopBits == 0)
        s->cflag &= ~quint32(CSTOPB);

    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    s->cflag &= ~quint32(CSIZE);
    // characterSize was checked to 5..8, so the index is 0..3; e.g. 7 picks sizes[2], CS7.
    s->cflag |= quint32(sizes[settings.characterSize - 5]);
    return true;
}

bool SerialLine::applySettings(NativeHandle fd, const Settings &settings, QString *error)
{
    struct termios2 state;
    std::memset(&state, 0, sizeof(state));
    // A failed read is not fatal yet: the settings are still validated so an invalid value reports
    // its error, and only then does the function give up with true.
    const bool read = ::ioctl(fd, TCGETS2, &state) == 0;
    if (!read)
        qDebug().noquote() << QStringLiteral("serial line: reading the state refused: %1").arg(systemError());
    LineState line{quint32(state.c_iflag), quint32(state.c_oflag),  quint32(state.c_cflag),
                   quint32(state.c_lflag), quint32(state.c_ispeed), quint32(state.c_ospeed)};
    if (!computeLineState(settings, &line, error))
        return false;
    if (settings.stopBits == 1)
        qDebug() << "serial line: one and a half stop bits are not available here; stop bits unchanged";
    if (!read)
        return true;
    state.c_iflag = line.iflag;
    state.c_oflag = line.oflag;
    state.c_cflag = line.cflag;
    state.c_lflag = line.lflag;
    state.c_ispeed = line.ispeed;
    state.c_ospeed = line.ospeed;
    // VMIN 1 and VTIME 0: a read waits for one byte with no timer; on a handle opened
    // non-blocking, as openExclusive opens it, a read still returns at once when nothing is
    // queued.
    state.c_cc[VMIN] = 1;
    state.c_cc[VTIME] = 0;
    // A refused state is only logged; true means the values were valid, not that the line took
    // them.
    if (::ioctl(fd, TCSETS2, &state) != 0)
        qDebug().noquote() << QStringLiteral("serial line: setting the line refused: %1").arg(systemError());
    return true;
}

bool SerialLine::readSettings(NativeHandle fd, Settings *settings)
{
    struct termios2 state;
    std::memset(&state, 0, sizeof(state));
    if (!settings || ::ioctl(fd, TCGETS2, &state) != 0)
        return false;
    // Only the output speed is reported; after applySettings both speeds are the same.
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
    // CSTOPB set reads as two stop bits, clear as one; one and a half is never reported, since
    // termios cannot hold it.
    settings->stopBits = (state.c_cflag & CSTOPB) ? 2 : 0;
    return true;
}

bool SerialLine::requestLowLatency(NativeHandle fd)
{
    struct serial_struct serial;
    std::memset(&serial, 0, sizeof(serial));
    // Read-modify-write keeps the driver's other serial_struct fields; only the low-latency flag
    // is added.
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0)
        return false;
    serial.flags |= ASYNC_LOW_LATENCY;
    return ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
}

bool SerialLine::raiseModemLines(NativeHandle fd)
{
    // TIOCMBIS sets only the bits given and leaves the other modem lines as they are.
    int lines = TIOCM_DTR | TIOCM_RTS;
    return ::ioctl(fd, TIOCMBIS, &lines) == 0;
}
