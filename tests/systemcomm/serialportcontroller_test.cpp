// The serial link against the chassis simulator on a pseudo-terminal.
#include "platform/porthold.h"
#include "platform/serialline.h"
#include "support/messagecapture.h"
#include "support/testpaths.h"
#include "systemcomm/embcommands.h"
#include "systemcomm/embframe.h"
#include "systemcomm/linkregistry.h"
#include "systemcomm/serialportcontroller.h"
#include "systemcomm/syncdatadecoder.h"
#include "systemcontrol/resultmodel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <memory>
#include <thread>

namespace {

// Runs the event loop (where the relays run) until cond holds or ms have passed.
bool waitFor(const std::function<bool()> &cond, int ms = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!cond()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int threadCount()
{
    // A thread sanitizer build starts a helper thread of its own with the first thread the
    // process makes; one short-lived thread up front gets it going before anything is counted.
    static const bool warmedUp = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)warmedUp;
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// One kestrel-sim process serving a pseudo-terminal, reachable through a stable link path.
class Sim
{
public:
    ~Sim() { stop(); }

    bool start(const QString &linkPath, const QStringList &extra = {})
    {
#ifdef KESTREL_HAS_SIM
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->start(TestPaths::sim(), QStringList{"--link", linkPath} + extra);
        if (!m_process->waitForStarted(5000))
            return false;
        while (!m_process->canReadLine()) {
            if (!m_process->waitForReadyRead(5000))
                return false;
        }
        const QString line = QString::fromUtf8(m_process->readLine()).trimmed();
        if (!line.startsWith(QLatin1String("PTY ")))
            return false;
        m_pty = line.mid(4);
        return true;
#else
        Q_UNUSED(linkPath);
        Q_UNUSED(extra);
        return false;
#endif
    }

    // Like a pulled adapter: no goodbye.
    void kill()
    {
        if (m_process) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }

    void stop()
    {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(5000))
                kill();
        }
    }

    QString pty() const
    {
        return m_pty;
    }

private:
    std::unique_ptr<QProcess> m_process;
    QString m_pty;
};

struct Outcome
{
    bool ok;
    ST_ResultData data;
};

class SerialportControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifndef KESTREL_HAS_SIM
        GTEST_SKIP() << "kestrel-sim is not built";
#endif
        ASSERT_TRUE(m_dir.isValid());
        // Keep the constructor's port pick away from real hardware.
        m_oldConfig = qgetenv("KESTREL_CONFIG");
        writeConfig(QString());
        m_link = m_dir.filePath(QStringLiteral("chassis"));

        QObject::connect(ResultModel::instance(), &ResultModel::signal_ResultModel_Changed, &m_context,
                         [this](bool ok, ST_ResultData r) {
                             m_outcomes.append({ok, r});
                         });
        QObject::connect(ResultModel::instance(), &ResultModel::signal_ReceiveEMBData_changed, &m_context,
                         [this](CommonType::ST_CmdType t, UnPackgePara) { m_embTags.append(t); });
        QObject::connect(ResultModel::instance(), &ResultModel::signal_ReceiveData_changed, &m_context,
                         [this](CommonType::ST_CmdType t, QByteArray bytes) {
                             m_rawReplies.append({t, bytes});
                         });
    }

    void TearDown() override
    {
        SerialportController::setSilentPortHandler(nullptr);
        if (m_oldConfig.isNull())
            qunsetenv("KESTREL_CONFIG");
        else
            qputenv("KESTREL_CONFIG", m_oldConfig);
    }

    void writeConfig(const QString &ports)
    {
        const QString path = m_dir.filePath(QStringLiteral("Config.ini"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(
            QStringLiteral("[Device]\nportDescriptions=No Such Adapter\nports=%1\n").arg(ports).toUtf8());
        qputenv("KESTREL_CONFIG", path.toUtf8());
    }

    std::unique_ptr<SerialportController> makeLink()
    {
        auto link = std::make_unique<SerialportController>();
        link->setPortName(m_link.toStdString());
        return link;
    }

    bool linked(const SerialportController &link) const
    {
        const auto entry = LinkRegistry::find(m_link);
        return link.mode() == 0 && entry && entry->linkState == LinkRegistry::Linked;
    }

    // Opens in normal mode with the handshake and lets the relay mark the link linked.
    void linkUp(SerialportController &link)
    {
        ASSERT_TRUE(link.switchMode(0, true));
        ASSERT_TRUE(waitFor([&] { return linked(link); }));
    }

    QList<int> codes(bool ok) const
    {
        QList<int> out;
        for (const Outcome &o : m_outcomes) {
            if (o.ok == ok)
                out.append(o.data.resultType);
        }
        return out;
    }

    QTemporaryDir m_dir;
    QByteArray m_oldConfig;
    QString m_link;
    Sim m_sim;
    QObject m_context;
    QList<Outcome> m_outcomes;
    QList<CommonType::ST_CmdType> m_embTags;
    QList<QPair<CommonType::ST_CmdType, QByteArray>> m_rawReplies;
};

TEST_F(SerialportControllerTest, HandshakeLinksThePortWithoutWaitingOutTheLimit)
{
    ASSERT_TRUE(m_sim.start(m_link));
    auto link = makeLink();

    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(link->switchMode(0, true));
    // The wait ends on the decoded reply, long before the 5001 ms limit.
    EXPECT_LT(timer.elapsed(), 4000);
    EXPECT_TRUE(link->isOpen());

    ASSERT_TRUE(waitFor([&] { return linked(*link); }));
    EXPECT_TRUE(link->handshakeOk());
    EXPECT_TRUE(codes(true).contains(ResultCode::PortOpened));
    EXPECT_TRUE(codes(false).contains(ResultCode::ConnectFinished));
    EXPECT_FALSE(codes(false).contains(ResultCode::Handshake));
    // The handshake reply is relayed stamped with the port name.
    bool handshakeRelayed = false;
    for (const CommonType::ST_CmdType &t : m_embTags)
        handshakeRelayed |= t.kind == 3 && t.code == 0 && t.text == m_link;
    EXPECT_TRUE(handshakeRelayed);
}

TEST_F(SerialportControllerTest, QueuedFramesGoOutAndRepliesComeBackStamped)
{
    ASSERT_TRUE(m_sim.start(m_link));
    auto link = makeLink();
    linkUp(*link);
    m_embTags.clear();

    // Version query, selector 1 (MCU): the simulator answers with command 1.
    ASSERT_TRUE(link->sendData(buildEmbFrame(false, EmbCommand::Version, QByteArray::fromHex("000100"))));
    ASSERT_TRUE(waitFor([&] {
        for (const CommonType::ST_CmdType &t : m_embTags) {
            if (t.kind == 1 && t.code == 5)
                return true;
        }
        return false;
    }));
    for (const CommonType::ST_CmdType &t : m_embTags)
        EXPECT_EQ(t.text, m_link);
}

TEST_F(SerialportControllerTest, SwitchingToTheCurrentModeChangesNothing)
{
    ASSERT_TRUE(m_sim.start(m_link));
    auto link = makeLink();
    linkUp(*link);

    MessageCapture capture;
    EXPECT_TRUE(link->switchMode(0, true));
    EXPECT_TRUE(link->isOpen());
    EXPECT_EQ(link->mode(), 0);
    EXPECT_TRUE(capture.startingWith(QStringLiteral("[send] data: ")).isEmpty()); // no handshake
    EXPECT_TRUE(capture.startingWith(QStringLiteral("ComController close ok!-")).isEmpty());

    // Mode 2 is not a mode to switch to.
    EXPECT_FALSE(link->switchMode(2, false));
    EXPECT_TRUE(link->isOpen());
    EXPECT_EQ(link->mode(), 0);
    EXPECT_TRUE(capture.startingWith(QStringLiteral("ComController close ok!-")).isEmpty());
}

TEST_F(SerialportControllerTest, SendOnAClosedLinkIsRefusedAndNotKept)
{
    ASSERT_TRUE(m_sim.start(m_link));
    auto link = makeLink();
    EXPECT_FALSE(link->isOpen());
    EXPECT_FALSE(link->sendData(buildEmbFrame(false, EmbCommand::Version, QByteArray::fromHex("000100"))));

    // Opening afterwards must not send what was refused.
    MessageCapture capture;
    ASSERT_TRUE(link->switchMode(0, false));
    waitFor([] { return false; }, 300);
    EXPECT_TRUE(capture.startingWith(QStringLiteral("[send] data: ")).isEmpty());

    link->close();
    EXPECT_FALSE(link->isOpen());
    EXPECT_EQ(link->mode(), 2);
    EXPECT_FALSE(link->sendData(QByteArray("x")));
}

TEST_F(SerialportControllerTest, WithoutAPortTheOpenFailsWithCode4)
{
    auto link = std::make_unique<SerialportController>();
    EXPECT_EQ(link->portName(), std::string()); // nothing configured can be opened
    EXPECT_FALSE(link->switchMode(0, true));
    EXPECT_FALSE(link->switchMode(1, false));
    EXPECT_EQ(codes(false), (QList<int>{ResultCode::PortOpened, ResultCode::PortOpened}));
    EXPECT_FALSE(link->isOpen());
}

TEST_F(SerialportControllerTest, ConstructorPicksTheFirstListedPortThatOpens)
{
    ASSERT_TRUE(m_sim.start(m_link));
    writeConfig(QStringLiteral("/dev/kestrel-no-such-port, %1").arg(m_link));
    SerialportController link;
    EXPECT_EQ(QString::fromStdString(link.portName()), m_link);
}

TEST_F(SerialportControllerTest, SilentPortIsRegisteredSilentAndHandedOver)
{
    ASSERT_TRUE(m_sim.start(m_link, {"--silent"}));
    QStringList handedOver;
    SerialportController::setSilentPortHandler([&](const QString &port) { handedOver.append(port); });
    auto link = makeLink();

    ASSERT_TRUE(link->switchMode(0, true)); // waits the full limit
    const auto entry = LinkRegistry::find(m_link);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->linkState, LinkRegistry::Silent);
    EXPECT_EQ(handedOver, QStringList{m_link});

    bool silentReported = false;
    for (const Outcome &o : m_outcomes) {
        if (!o.ok && o.data.resultType == ResultCode::Handshake) {
            silentReported = true;
            EXPECT_EQ(o.data.portName, m_link);
            EXPECT_FALSE(o.data.replySeen);
        }
    }
    EXPECT_TRUE(silentReported);
    EXPECT_EQ(codes(false).last(), ResultCode::ConnectFinished);
    // The port stays open for whoever probes it next.
    EXPECT_TRUE(link->isOpen());
    EXPECT_EQ(link->mode(), 2);
}

TEST_F(SerialportControllerTest, PulledPortClosesTheLinkAndReconnectFindsTheNewOne)
{
    ASSERT_TRUE(m_sim.start(m_link));
    auto link = makeLink();
    linkUp(*link);

    m_sim.kill();
    ASSERT_TRUE(waitFor([&] { return !link->isOpen(); }));
    EXPECT_FALSE(link->sendData(buildEmbFrame(false, EmbCommand::Version, QByteArray::fromHex("000100"))));

    // The adapter comes back on another pty behind the same stable path.
    Sim again;
    ASSERT_TRUE(again.start(m_link));
    ASSERT_NE(again.pty(), m_sim.pty());
    ASSERT_TRUE(link->reconnect());
    EXPECT_TRUE(waitFor([&] { return linked(*link); }));
    EXPECT_TRUE(link->sendData(buildEmbFrame(false, EmbCommand::Version, QByteArray::fromHex("000100"))));
}

// The cable is pulled while a reply is half sent; the half frame must not swallow the
// first reply after the reopen.
TEST_F(SerialportControllerTest, ReplyCutByAPulledCableDoesNotSwallowTheNextOne)
{
    ASSERT_TRUE(m_sim.start(m_link, {"--close-after", "1", "--close-mid-frame"}));
    auto link = makeLink();
    ASSERT_TRUE(link->switchMode(0, false));
    link->sendHandshake(); // answered with half a frame, then the line is gone
    ASSERT_TRUE(waitFor([&] { return !link->isOpen(); }));
    EXPECT_FALSE(link->handshakeOk());

    Sim again;
    ASSERT_TRUE(again.start(m_link));
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(link->reconnect());
    EXPECT_LT(timer.elapsed(), 4000); // answered, not waited out
    EXPECT_TRUE(waitFor([&] { return linked(*link); }));
    EXPECT_TRUE(link->handshakeOk());
}

// The port is taken exclusively: a second link (another program, as far as the port can
// tell) is refused with "port busy" after the retries, and gets it once it is free.
TEST_F(SerialportControllerTest, APortInUseIsBusyForASecondLink)
{
    ASSERT_TRUE(m_sim.start(m_link));
    auto first = makeLink();
    linkUp(*first);
    auto second = makeLink();
    MessageCapture log;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(second->switchMode(0, false));
    EXPECT_GE(timer.elapsed(), 4500);
    EXPECT_TRUE(second->portBusy());
    EXPECT_FALSE(second->isOpen());
    EXPECT_FALSE(log.startingWith(QStringLiteral(" Serial open function failed : port busy")).isEmpty());
    bool reported = false;
    for (const Outcome &o : m_outcomes)
        reported |=
            !o.ok && o.data.resultType == ResultCode::PortOpened && o.data.message.contains("port busy");
    EXPECT_TRUE(reported);
    // The first link still works.
    EXPECT_TRUE(first->isOpen());

    first->close();
    EXPECT_TRUE(second->switchMode(0, false));
    EXPECT_FALSE(second->portBusy());
}

// The link holds its port for its whole run: across a close (the adapter step) another
// program is refused and told who holds it; the hold ends when the link turns to another
// port. A port that another program holds is waited for, then refused with its holder.
TEST_F(SerialportControllerTest, TheLinkHoldsItsPortAcrossACloseUntilItTurnsToAnother)
{
    QTemporaryDir locks;
    ASSERT_TRUE(locks.isValid());
    PortHold::setLockFolder(locks.path());
    ASSERT_TRUE(m_sim.start(m_link));
    const QString pty = m_sim.pty();
    const QByteArray lockFile = QFile::encodeName(PortHold::lockFileOf(pty));
    // Another program's try at the lock: true when it would get it.
    const auto freeForAnother = [&lockFile] {
        const int fd = ::open(lockFile.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return true;
        const bool got = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return got;
    };

    auto link = makeLink(); // through the stable alias: the hold is the device's
    EXPECT_TRUE(freeForAnother());
    linkUp(*link);
    EXPECT_FALSE(freeForAnother());
    link->close();
    EXPECT_FALSE(freeForAnother()); // closed for the adapter step, still this run's port
    QString holder;
    EXPECT_EQ(SerialLine::probe(pty, &holder), SerialLine::Availability::Busy);
    ASSERT_TRUE(link->switchMode(1, false));
    link->close();

    link->setPortName(m_dir.filePath(QStringLiteral("elsewhere")).toStdString());
    EXPECT_TRUE(freeForAnother());
    EXPECT_FALSE(PortHold::heldHere(pty));

    // Now another program has it: the link waits, then names the holder.
    const int other = ::open(lockFile.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    const QByteArray text("4321 kestrel-cli upgrade pkg.zip\n");
    ASSERT_EQ(::write(other, text.constData(), size_t(text.size())), text.size());
    link->setPortName(m_link.toStdString());
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(link->switchMode(0, false));
    EXPECT_GE(timer.elapsed(), 4500);
    EXPECT_TRUE(link->portBusy());
    EXPECT_EQ(link->openError(),
              "port busy: " + m_link + " is held by kestrel-cli upgrade pkg.zip (PID 4321)");
    ::close(other);
    EXPECT_TRUE(link->switchMode(0, false));
    EXPECT_TRUE(link->openError().isEmpty());
    link.reset();
    EXPECT_TRUE(freeForAnother()); // a destroyed link lets the port go
    PortHold::setLockFolder(QString());
}

// A late handshake reply links only a link that is waiting for it: here the reply is
// decoded, but its relay runs only after the link went into bootloader mode.
TEST_F(SerialportControllerTest, LateHandshakeReplyDoesNotLinkABootloaderLink)
{
    ASSERT_TRUE(m_sim.start(m_link));
    auto link = makeLink();
    ASSERT_TRUE(link->switchMode(0, true)); // returns once the reply is decoded
    ASSERT_TRUE(link->switchMode(1, false));
    waitFor([] { return false; }, 500); // now the relay runs
    EXPECT_EQ(link->mode(), 1);
    EXPECT_TRUE(link->isOpen());
}

// A device that takes no more bytes: the write gives up in time, and closing the link
// does not wait for it.
TEST_F(SerialportControllerTest, AStalledDeviceHoldsUpNeitherCloseNorReopen)
{
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    char name[64] = {};
    ASSERT_EQ(::ptsname_r(master, name, sizeof name), 0);
    ::close(slave);
    auto link = makeLink();
    link->setPortName(name);
    ASSERT_TRUE(link->switchMode(0, false));
    // Nobody reads the other side: the pseudo-terminal's buffer fills and stays full.
    const QByteArray frame = buildEmbFrame(true, EmbCommand::TransferBlock, QByteArray(2052, 'x'));
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(link->sendData(frame));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the send thread is stuck by now
    QElapsedTimer timer;
    timer.start();
    link->close();
    EXPECT_LT(timer.elapsed(), 500);
    ASSERT_TRUE(link->switchMode(0, false));
    EXPECT_LT(timer.elapsed(), 1500);
    link.reset();
    ::close(master);
}

TEST_F(SerialportControllerTest, DestroyingAFailedLinkIsPromptAndLeavesNoThread)
{
    ASSERT_TRUE(m_sim.start(m_link));
    const int before = threadCount();
    auto link = makeLink();
    linkUp(*link);
    EXPECT_GT(threadCount(), before);

    m_sim.kill();
    ASSERT_TRUE(waitFor([&] { return !link->isOpen(); }));
    link->sendData(QByteArray("late")); // refused; must not block anything
    QElapsedTimer timer;
    timer.start();
    link.reset();
    // A hang guard, not a speed target: the threads leave as soon as they are told.
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(threadCount(), before);
}

TEST_F(SerialportControllerTest, DestroyingAnOpenLinkLeavesNoThread)
{
    ASSERT_TRUE(m_sim.start(m_link));
    const int before = threadCount();
    {
        auto link = makeLink();
        linkUp(*link);
        link->sendData(buildEmbFrame(false, EmbCommand::Version, QByteArray::fromHex("000100")));
    }
    EXPECT_EQ(threadCount(), before);
}

TEST_F(SerialportControllerTest, LineSettingsOfBothModes)
{
    ASSERT_TRUE(m_sim.start(m_link));
    auto link = makeLink();
    const int fd = ::open(m_sim.pty().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);

    // The speed is the point: 1048576 has no termios constant. A pseudo-terminal keeps no
    // parity (the kernel clears it), so 8E1 reads back as 8N1 here.
    const struct
    {
        int mode;
        quint32 baud;
    } cases[] = {{0, 1048576}, {1, 115200}, {0, 1048576}};
    for (const auto &c : cases) {
        ASSERT_TRUE(link->switchMode(c.mode, false));
        SerialLine::Settings got;
        ASSERT_TRUE(SerialLine::readSettings(fd, &got));
        EXPECT_EQ(got.baudRate, c.baud) << "mode " << c.mode;
        EXPECT_EQ(got.characterSize, 8) << "mode " << c.mode;
        EXPECT_EQ(got.stopBits, 0) << "mode " << c.mode;
    }
    ::close(fd);
}

TEST_F(SerialportControllerTest, BootloaderModeRelaysRawBytes)
{
    ASSERT_TRUE(m_sim.start(m_link, {"--boot"}));
    auto link = makeLink();
    ASSERT_TRUE(link->switchMode(1, false));
    EXPECT_EQ(link->mode(), 1);
    EXPECT_TRUE(link->isOpen());

    ASSERT_TRUE(link->sendData(QByteArray(1, char(0x7F)))); // bootloader sync
    ASSERT_TRUE(waitFor([&] { return !m_rawReplies.isEmpty(); }));
    const auto &reply = m_rawReplies.first();
    EXPECT_EQ(reply.first.kind, 8);
    EXPECT_EQ(reply.first.code, 0);
    EXPECT_EQ(reply.first.text, m_link);
    EXPECT_EQ(reply.second, QByteArray(1, char(0x79)));
    EXPECT_TRUE(m_embTags.isEmpty());
}

// A bootloader exchange's answers go to the sink on the read thread, not through the relay;
// without the sink they go through the relay again.
TEST_F(SerialportControllerTest, BootloaderRepliesGoToTheSinkWhileOneIsSet)
{
    ASSERT_TRUE(m_sim.start(m_link, {"--boot"}));
    auto link = makeLink();
    ASSERT_TRUE(link->switchMode(1, false));

    std::mutex mutex;
    QByteArray sunk;
    std::thread::id sinkThread;
    link->setBootloaderReplySink([&](const QByteArray &chunk) {
        std::lock_guard<std::mutex> lock(mutex);
        sunk += chunk;
        sinkThread = std::this_thread::get_id();
    });
    ASSERT_TRUE(link->writeNow(QByteArray(1, char(0x7F))));
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return !sunk.isEmpty();
    }));
    waitFor([] { return false; }, 200); // a relay, had there been one, would have run by now
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(sunk.toHex(' '), "79");
        EXPECT_NE(sinkThread, std::this_thread::get_id());
    }
    EXPECT_TRUE(m_rawReplies.isEmpty());

    // A synchronised bootloader takes a second 0x7F for a broken command: NACK.
    link->setBootloaderReplySink(nullptr);
    ASSERT_TRUE(link->writeNow(QByteArray(1, char(0x7F))));
    ASSERT_TRUE(waitFor([&] { return !m_rawReplies.isEmpty(); }));
    EXPECT_EQ(m_rawReplies.first().second.toHex(' '), "1f");
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(sunk.toHex(' '), "79");
}

// A direct write leaves after the frames queued before it, never in between their bytes.
TEST_F(SerialportControllerTest, ADirectWriteFollowsTheQueuedFrames)
{
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    char name[64] = {};
    ASSERT_EQ(::ptsname_r(master, name, sizeof name), 0);
    struct termios raw = {};
    ASSERT_EQ(::tcgetattr(slave, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
    auto link = makeLink();
    link->setPortName(name);
    ASSERT_TRUE(link->switchMode(0, false));
    for (const char *frame : {"first-", "second-", "third-"})
        ASSERT_TRUE(link->sendData(QByteArray(frame)));
    ASSERT_TRUE(link->writeNow(QByteArray("direct")));

    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    while (got.size() < 25 && timer.elapsed() < 3000) {
        pollfd pfd = {master, POLLIN, 0};
        if (::poll(&pfd, 1, 100) <= 0)
            continue;
        char buffer[64];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, int(n));
    }
    EXPECT_EQ(got, QByteArray("first-second-third-direct"));
    link.reset();
    ::close(slave);
    ::close(master);
}

TEST(SerialLineTest, OutOfRangeValuesAreRefusedWithTheirText)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int fd = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);

    const struct
    {
        SerialLine::Settings settings;
        const char *error; // nullptr: accepted
    } cases[] = {
        {{1048576, 8, 0, 0}, nullptr},
        {{115200, 8, 2, 2}, nullptr},
        {{115200, 8, 3, 0}, "invalid parity value"},
        {{115200, 8, 0, 3}, "invalid stop_bits value"},
        {{115200, 4, 0, 0}, "invalid character_size value"},
        {{115200, 9, 0, 0}, "invalid character_size value"},
        {{0, 8, 0, 0}, "invalid baud_rate value"},
    };
    for (const auto &c : cases) {
        QString error;
        const bool ok = SerialLine::applySettings(fd, c.settings, &error);
        EXPECT_EQ(ok, c.error == nullptr) << error.toStdString();
        if (c.error) {
            EXPECT_EQ(error, QLatin1String(c.error));
        }
    }

    // One and a half stop bits do not exist here: skipped, the rest still applied.
    QString error;
    ASSERT_TRUE(SerialLine::applySettings(fd, {1048576, 8, 0, 2}, &error));
    ASSERT_TRUE(SerialLine::applySettings(fd, {57600, 8, 0, 1}, &error));
    SerialLine::Settings got;
    ASSERT_TRUE(SerialLine::readSettings(fd, &got));
    EXPECT_EQ(got.baudRate, 57600u);
    EXPECT_EQ(got.stopBits, 2);
    ::close(fd);
    ::close(master);
}

TEST(LinkRegistryTest, SilentPortsTurnLinkedInListAndMap)
{
    const QString port = QStringLiteral("/dev/registry-test-%1").arg(QCoreApplication::applicationPid());
    const int sizeBefore = LinkRegistry::entries().size();

    const LinkRegistry::Entry silent = LinkRegistry::addSilent(port);
    EXPECT_EQ(silent.linkState, LinkRegistry::Silent);
    const LinkRegistry::Entry linked = LinkRegistry::markLinked(port);
    EXPECT_EQ(linked.linkIndex, silent.linkIndex); // the same entry, not a new one
    EXPECT_EQ(LinkRegistry::find(port)->linkState, LinkRegistry::Linked);
    const QList<LinkRegistry::Entry> entries = LinkRegistry::entries();
    ASSERT_EQ(entries.size(), sizeBefore + 1);
    EXPECT_EQ(entries.last().linkState, LinkRegistry::Linked);

    // A second silent handshake makes a new entry with the next index.
    const LinkRegistry::Entry again = LinkRegistry::addSilent(port);
    EXPECT_GT(again.linkIndex, silent.linkIndex);
    EXPECT_EQ(LinkRegistry::entries().size(), sizeBefore + 2);
    EXPECT_EQ(LinkRegistry::find(port)->linkIndex, again.linkIndex);
    EXPECT_FALSE(LinkRegistry::setState(port + "-unknown", LinkRegistry::Linked));
    EXPECT_FALSE(LinkRegistry::find(port + "-unknown").has_value());
}

} // namespace
