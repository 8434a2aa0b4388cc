// PortHold: one program's claim on a port for a whole run. "Another program" here is a
// lock taken on the lock file through a descriptor of its own (flock locks of two open
// files conflict within one process as between two) or a child process.
#include "platform/porthold.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

class PortHoldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath("locks")));
        PortHold::setLockFolder(m_dir.filePath("locks"));
        m_port = m_dir.filePath("ttyTEST7");
    }
    void TearDown() override
    {
        for (int fd : m_foreign)
            ::close(fd);
        PortHold::setLockFolder(QString());
    }

    // Another program's hold: the lock file made, locked and signed with text.
    int holdAsAnotherProgram(const QByteArray &text)
    {
        const int fd = ::open(QFile::encodeName(PortHold::lockFileOf(m_port)).constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(::write(fd, text.constData(), size_t(text.size())), text.size());
        m_foreign.push_back(fd);
        return fd;
    }

    // Whether another program could take the lock file now.
    bool freeForAnotherProgram()
    {
        const int fd =
            ::open(QFile::encodeName(PortHold::lockFileOf(m_port)).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return true; // no file: nobody holds it
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return locked;
    }

    QByteArray lockFileText()
    {
        QFile f(PortHold::lockFileOf(m_port));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    QString m_port;
    std::vector<int> m_foreign;
};

TEST_F(PortHoldTest, TheHolderLocksTheFileAndSignsItWithItsPidAndCommand)
{
    QString error;
    PortHold::Status status = PortHold::Status::Failed;
    const PortHold hold = PortHold::acquire(m_port, 0ms, &error, &status);
    ASSERT_TRUE(hold.isHeld()) << error.toStdString();
    EXPECT_EQ(status, PortHold::Status::Held);
    EXPECT_EQ(QFileInfo(PortHold::lockFileOf(m_port)).dir().path(), m_dir.filePath("locks"));
    EXPECT_FALSE(freeForAnotherProgram());
    EXPECT_TRUE(lockFileText().startsWith(QByteArray::number(qint64(::getpid())) + " kestrel_tests"))
        << lockFileText().constData();
    EXPECT_TRUE(PortHold::heldHere(m_port));
    EXPECT_FALSE(PortHold::heldElsewhere(m_port)); // this program's own hold
}

TEST_F(PortHoldTest, AnotherProgramsHoldIsRefusedWithTheHolderNamed)
{
    holdAsAnotherProgram("4321 kestrel-cli upgrade pkg.zip --port /dev/pts/3\n");
    QString error;
    PortHold::Status status = PortHold::Status::Held;
    const PortHold hold = PortHold::acquire(m_port, 0ms, &error, &status);
    EXPECT_FALSE(hold.isHeld());
    EXPECT_EQ(status, PortHold::Status::Busy);
    EXPECT_EQ(error, "port busy: " + m_port +
                         " is held by kestrel-cli upgrade pkg.zip --port /dev/pts/3 (PID 4321)");
    QString holder;
    EXPECT_TRUE(PortHold::heldElsewhere(m_port, &holder));
    EXPECT_EQ(holder, "kestrel-cli upgrade pkg.zip --port /dev/pts/3 (PID 4321)");
    EXPECT_FALSE(PortHold::heldHere(m_port));
}

// What a refused program says about a holder whose file is empty or damaged.
TEST_F(PortHoldTest, HolderTextsThatSayLittle)
{
    const struct
    {
        QByteArray text;
        const char *holder;
    } cases[] = {
        {"", "another program"},
        {"not a pid\n", "another program"},
        {"77\n", "another program (PID 77)"},
        {"  12 kestrel  \n", "kestrel (PID 12)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.constData());
        const int fd = holdAsAnotherProgram(c.text);
        QString holder;
        EXPECT_TRUE(PortHold::heldElsewhere(m_port, &holder));
        EXPECT_EQ(holder, c.holder);
        ::close(fd);
        m_foreign.pop_back();
        QFile::remove(PortHold::lockFileOf(m_port));
    }
}

TEST_F(PortHoldTest, ABusyPortIsWaitedForWithinTheLimit)
{
    const int fd = holdAsAnotherProgram("4321 kestrel-cli versions\n");
    std::thread other([fd] {
        std::this_thread::sleep_for(200ms);
        ::flock(fd, LOCK_UN); // the other program's run ends
    });
    QString error;
    const PortHold hold = PortHold::acquire(m_port, 3000ms, &error);
    other.join();
    ASSERT_TRUE(hold.isHeld()) << error.toStdString();
    EXPECT_TRUE(lockFileText().startsWith(QByteArray::number(qint64(::getpid())) + ' '));
}

TEST_F(PortHoldTest, HoldsOfOneProcessShareOneLockThatEndsWithTheLastCopy)
{
    PortHold link = PortHold::acquire(m_port, 0ms, nullptr);
    PortHold adapter = PortHold::acquire(m_port, 0ms, nullptr); // same program: shared, not refused
    ASSERT_TRUE(link.isHeld());
    ASSERT_TRUE(adapter.isHeld());
    EXPECT_EQ(link.key(), adapter.key());

    link.release(); // the link closes; the adapter step still holds the port
    EXPECT_FALSE(link.isHeld());
    EXPECT_FALSE(freeForAnotherProgram());
    EXPECT_TRUE(QFile::exists(PortHold::lockFileOf(m_port)));

    adapter.release();
    EXPECT_TRUE(freeForAnotherProgram());
    EXPECT_FALSE(QFile::exists(PortHold::lockFileOf(m_port))); // unlinked on release
    EXPECT_FALSE(PortHold::heldHere(m_port));
    EXPECT_TRUE(PortHold::acquire(m_port, 0ms, nullptr).isHeld());
}

// A lock file left by a program that ended without unlinking it (a crash): its lock went
// with the process, so it blocks nobody.
TEST_F(PortHoldTest, ALockFileOfAProgramThatEndedBlocksNobody)
{
    const QByteArray path = QFile::encodeName(PortHold::lockFileOf(m_port));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls between fork and _exit.
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT, 0644);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            ::_exit(1);
        char text[64];
        const int n = ::snprintf(text, sizeof text, "%d kestrel-cli upgrade\n", int(::getpid()));
        if (::write(fd, text, size_t(n)) != n || ::write(ready[1], "x", 1) != 1)
            ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);

    QString error;
    EXPECT_FALSE(PortHold::acquire(m_port, 0ms, &error).isHeld());
    EXPECT_TRUE(error.endsWith(QStringLiteral("kestrel-cli upgrade (PID %1)").arg(child)))
        << error.toStdString();

    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    ASSERT_TRUE(QFile::exists(PortHold::lockFileOf(m_port))); // left behind
    const PortHold hold = PortHold::acquire(m_port, 0ms, &error);
    EXPECT_TRUE(hold.isHeld()) << error.toStdString();
    EXPECT_TRUE(lockFileText().startsWith(QByteArray::number(qint64(::getpid())) + ' '));
}

// The key is the device itself: a stable alias of the port and its target are one port.
TEST_F(PortHoldTest, AnAliasAndItsTargetAreOnePort)
{
    QFile target(m_port);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.close();
    const QString alias = m_dir.filePath("by-id-adapter");
    ASSERT_TRUE(QFile::link(m_port, alias));
    EXPECT_EQ(PortHold::keyOf(alias), PortHold::keyOf(m_port));
    EXPECT_EQ(PortHold::keyOf(m_dir.filePath("x/../ttyTEST7")), PortHold::keyOf(m_port));
    EXPECT_EQ(PortHold::keyOf(m_dir.filePath("ttyGONE")), m_dir.filePath("ttyGONE"));

    const PortHold hold = PortHold::acquire(alias, 0ms, nullptr);
    ASSERT_TRUE(hold.isHeld());
    EXPECT_TRUE(PortHold::heldHere(m_port));
    EXPECT_FALSE(freeForAnotherProgram());
}

} // namespace
