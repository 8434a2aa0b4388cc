// Which paths the serial layer opens as ports, and the terminal's exclusive mode it leaves
// behind. Tests run as root, whom an exclusive terminal does not refuse, so the mode is
// read back with TIOCGEXCL.
#include "platform/porthold.h"
#include "platform/serialline.h"
#include "support/ttystate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {


// Opens a pseudo-terminal pair and keeps only the master descriptor, so the slave path stays a
// live terminal the test can hand to the serial layer. If openpty fails, path() is empty, and each
// test checks for that before using it.
class PseudoTerminal
{
public:
    PseudoTerminal()
    {
        int slave = -1;
        char name[64] = {};
        // openpty writes the slave's device path into name. On failure m_master stays -1 and
        // m_path stays empty, so the destructor has nothing to close.
        if (::openpty(&m_master, &slave, name, nullptr, nullptr) == 0) {
            ::close(slave); // the master keeps the terminal alive
            m_path = name;
        }
    }
    // Closing the master ends the terminal, so an instance must outlive every use of its path().
    ~PseudoTerminal()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    QByteArray path() const { return m_path; }

private:
    int m_master = -1;
    QByteArray m_path;
};

// Each case must give the same refusal text from both openExclusive and probe. The regular file
// must also read back unchanged afterwards, which shows that refusing a path does not write to it
// or truncate it.
TEST(SerialOpenTest, OnlyTerminalsAreOpenedAnythingElseIsRefusedAtOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("capture.bin");
    const QByteArray bytes("bytes that must stay as they are\n");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    const QString fifo = dir.filePath("pipe");
    // Opening a FIFO for reading without O_NONBLOCK waits for a writer. This case would therefore
    // hang if the path were opened before it is classified.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // The expected texts are exact: the kind of path (regular file, directory, character device,
    // named pipe) changes per case. The ttyGONE path is never created, so it is the only case
    // reported as Missing rather than NotAPort.
    const struct
    {
        QString path;
        SerialLine::OpenResult result;
        SerialLine::Availability availability;
        QString text;
    } cases[] = {
        {file, SerialLine::OpenResult::NotAPort, SerialLine::Availability::NotAPort,
         file + " is a regular file, not a serial port"},
        {dir.path(), SerialLine::OpenResult::NotAPort, SerialLine::Availability::NotAPort,
         dir.path() + " is a directory, not a serial port"},
        {"/dev/null", SerialLine::OpenResult::NotAPort, SerialLine::Availability::NotAPort,
         "/dev/null is a character device that is not a terminal, not a serial port"},
        {fifo, SerialLine::OpenResult::NotAPort, SerialLine::Availability::NotAPort,
         fifo + " is a named pipe, not a serial port"},
        {dir.filePath("ttyGONE"), SerialLine::OpenResult::Missing, SerialLine::Availability::Missing,
         dir.filePath("ttyGONE") + " does not exist"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The handle starts at -1 so that the check below catches any descriptor written into it
        // on a refusal.
        SerialLine::NativeHandle handle = -1;
        QString error;
        EXPECT_EQ(SerialLine::openExclusive(c.path, &handle, &error), c.result);
        EXPECT_EQ(handle, -1);
        EXPECT_EQ(error, c.text);
        QString reason;
        EXPECT_EQ(SerialLine::probe(c.path, &reason), c.availability);
        EXPECT_EQ(reason, c.text);
    }
    // The file is reopened after all cases so that both calls on it have already run before its
    // content is compared.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
}

// Two terminals are opened so the test can show that releasing one leaves the other's exclusive
// mode set.
TEST(SerialOpenTest, ExclusiveModeIsClearedOnReleaseAndByReleaseAll)
{
    PseudoTerminal first;
    PseudoTerminal second;
    ASSERT_FALSE(first.path().isEmpty());
    ASSERT_FALSE(second.path().isEmpty());
    SerialLine::NativeHandle a = -1;
    SerialLine::NativeHandle b = -1;
    QString error;
    ASSERT_EQ(SerialLine::openExclusive(QString::fromLatin1(first.path()), &a, &error),
              SerialLine::OpenResult::Opened)
        << error.toStdString();
    ASSERT_EQ(SerialLine::openExclusive(QString::fromLatin1(second.path()), &b, &error),
              SerialLine::OpenResult::Opened)
        << error.toStdString();
    // A value of 1 on both terminals shows that openExclusive set the exclusive mode on each one
    // it opened.
    EXPECT_EQ(TtyState::exclusiveMode(first.path()), 1);
    EXPECT_EQ(TtyState::exclusiveMode(second.path()), 1);

    // The test still closes a and b itself at the end, after the exclusive mode has been released.
    SerialLine::releaseExclusive(a);
    EXPECT_EQ(TtyState::exclusiveMode(first.path()), 0);
    EXPECT_EQ(TtyState::exclusiveMode(second.path()), 1);

    // What a crash or termination handler does: every port still exclusive is released,
    // without the caller knowing the descriptors.
    SerialLine::releaseAllExclusive();
    // Only second is checked here, because first was already cleared above. releaseAllExclusive
    // reaches b without being given it.
    EXPECT_EQ(TtyState::exclusiveMode(second.path()), 0);
    ::close(a);
    ::close(b);
}

// A port that one of our programs holds is reported busy without being opened: opening it
// would already touch the board behind it.
TEST(SerialOpenTest, AHeldPortIsBusyWithoutBeingOpened)
{
    // Locks go into a temporary folder, so the hold never touches the normal lock folder. The
    // folder is reset at the end so later tests do not use it.
    QTemporaryDir locks;
    ASSERT_TRUE(locks.isValid());
    PortHold::setLockFolder(locks.path());
    PseudoTerminal pty;
    const QString path = QString::fromLatin1(pty.path());
    // Free both before and after the scoped hold. This shows that probe leaves no hold of its own
    // and that the hold ends with its scope.
    EXPECT_EQ(SerialLine::probe(path), SerialLine::Availability::Free);
    {
        // A zero wait with an empty lock folder: acquire has nothing to wait for, so it must
        // succeed at once.
        const PortHold hold = PortHold::acquire(path, std::chrono::milliseconds(0), nullptr);
        ASSERT_TRUE(hold.isHeld());
        QString reason;
        EXPECT_EQ(SerialLine::probe(path, &reason), SerialLine::Availability::Busy);
        // The reason names the path and states that this same program holds it.
        EXPECT_EQ(reason, "port busy: " + path + " is held by this program");
    }
    EXPECT_EQ(SerialLine::probe(path), SerialLine::Availability::Free);
    PortHold::setLockFolder(QString());
}

} // namespace
