// The simulator adapter backend: the pin sequence it sends, how it reports a control
// socket that is missing or misbehaves (against a scripted peer), and the board really
// switching modes in kestrel-sim.
#include "platform/sim/simadapter.h"
#include "platform/sim/simadapterprotocol.h"
#include "support/messagecapture.h"
#include "support/simcontrolclient.h"
#include "support/simprocess.h"
#include "support/testpaths.h"
#include "systemcomm/embcommands.h"
#include "systemcomm/embframe.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using SimAdapterProtocol::BoardMode;
using namespace std::chrono_literals;

// Passed as the second constructor argument to every SimAdapter built in these tests.
constexpr auto kShortWait = 10ms;

// A control socket peer that answers each connection's request line with the next
// scripted reply. kSilent keeps the connection open without a reply, kHangUp closes it.
class ScriptedPeer
{
public:
    // The two sentinels are compared against the scripted reply by content and are never sent. Any
    // other entry is sent followed by a newline.
    static constexpr char kSilent[] = "<silent>";
    static constexpr char kHangUp[] = "<hang up>";

    // Binds and listens at construction and serves connections on its own thread. If bind or
    // listen fails, m_fd is reset to -1, listening() returns false and no thread is started.
    ScriptedPeer(const QString &path, const QList<QByteArray> &replies) : m_replies(replies)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_fd, 4) != 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        // serve runs on a separate thread, so the adapter under test can block on the socket in
        // the test thread.
        m_thread = std::thread([this] { serve(); });
    }
    // The stop flag is set before the join. serve polls in 20 ms slices, so it notices the flag
    // within one slice and the join returns. m_fd is closed only after the join, so serve never
    // polls a closed descriptor.
    ~ScriptedPeer()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    bool listening() const { return m_fd >= 0; }
    // Returns a copy taken under the mutex, because serve appends to the list from its own thread.
    QList<QByteArray> requests() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

private:
    // Polls in 20 ms slices instead of blocking, so m_stop is noticed. It returns false only once
    // stopped, which means a client that neither sends nor closes keeps serve here until
    // destruction.
    bool waitReadable(int fd)
    {
        while (!m_stop) {
            pollfd pfd = {fd, POLLIN, 0};
            if (::poll(&pfd, 1, 20) > 0) {
                return true;
            }
        }
        return false;
    }

    void serve()
    {
        // index counts connections, not lines. Each connection carries one request line and gets
        // replies.at(index), so the third connection gets the third scripted reply.
        for (int index = 0; waitReadable(m_fd); ++index) {
            const int client = ::accept(m_fd, nullptr, nullptr);
            QByteArray line;
            char byte = 0;
            // Reads one byte at a time so nothing past the newline is consumed. Stopping on EOF or
            // error lets a client that closes early leave a partial line.
            while (!line.endsWith('\n') && waitReadable(client) && ::read(client, &byte, 1) == 1) {
                line += byte;
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // trimmed() drops the newline, so recorded requests compare directly with
                // PeerCase::requests, for example "CBUS f4".
                m_requests.append(line.trimmed());
            }
            // Once the script runs out, the peer hangs up. An adapter that sends more requests
            // than scripted then sees a closed connection, and the extra line still shows up in
            // requests().
            const QByteArray reply = index < m_replies.size() ? m_replies.at(index) : QByteArray(kHangUp);
            if (reply == kSilent) {
                // Until the client gives up and closes its end.
                while (waitReadable(client) && ::read(client, &byte, 1) > 0) {
                }
            } else if (reply != kHangUp) {
                const QByteArray bytes = reply + '\n';
                EXPECT_EQ(::write(client, bytes.constData(), size_t(bytes.size())), bytes.size());
            }
            ::close(client);
        }
    }

    // m_replies is only read after construction, so serve uses it without the mutex. Only
    // m_requests is shared between threads and guarded.
    QList<QByteArray> m_replies;
    int m_fd = -1;
    // Atomic because the destructor writes the flag while serve reads it on the other thread.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    QList<QByteArray> m_requests;
};

// One scripted exchange: the replies the peer sends in order, the request lines it must receive,
// and the expected outcome. When prepare is true, prepare() is called and enter is not used.
struct PeerCase
{
    const char *name;
    bool enter;
    QList<QByteArray> replies;
    bool ok;
    QList<QByteArray> requests; // what the adapter must have sent
    // For a successful case this must be one whole captured log line. For a failure it must appear
    // inside result.message.
    const char *expected;       // log line on success, part of the message on failure
    int errorCode = 0;
    // Given to the adapter's constructor. In PrepareWithTheConstructorsMarker the peer reports a
    // different stored marker, the adapter treats that as unprepared, and it sends PREPARE with
    // this marker.
    QByteArray marker = SimAdapter::kDefaultMarker;
    bool prepare = false; // prepare() instead of switchBootMode(enter)
};

// Every case starts with "PREPARED?". A switch sends no CBUS pattern unless that reply says
// prepared with the expected marker. Each CBUS reply must name the mode expected at that step: the
// first reply must say reset and the second the target mode, as the two "Board…" cases show. The
// first refused or unexpected reply ends the sequence.
const PeerCase kPeerCases[] = {
    {"EnterDrivesF4ThenFC",
     true,
     {"OK prepared kstr", "OK reset", "OK bootloader"},
     true,
     {"PREPARED?", "CBUS f4", "CBUS fc"},
     "In ISP Mode !!!\n"},
    {"LeaveDrivesF0ThenF8",
     false,
     {"OK prepared kstr", "OK reset", "OK normal"},
     true,
     {"PREPARED?", "CBUS f0", "CBUS f8"},
     "Exit ISP Mode !!!\n"},
    {"RefusedPatternStopsTheSequence",
     true,
     {"OK prepared kstr", "ERR pins busy"},
     false,
     {"PREPARED?", "CBUS f4"},
     "request \"CBUS f4\": pins busy"},
    {"LineThatIsNoReply",
     false,
     {"OK prepared kstr", "HELLO"},
     false,
     {"PREPARED?", "CBUS f0"},
     "not a reply: HELLO"},
    {"BoardNotInBootloaderAfterwards",
     true,
     {"OK prepared kstr", "OK reset", "OK normal"},
     false,
     {"PREPARED?", "CBUS f4", "CBUS fc"},
     "the board is in normal mode after pattern 0xfc, expected bootloader"},
    {"BoardNotHeldInReset",
     false,
     {"OK prepared kstr", "OK normal"},
     false,
     {"PREPARED?", "CBUS f0"},
     "in normal mode after pattern 0xf0, expected reset"},
    {"PeerNeverAnswers",
     true,
     {ScriptedPeer::kSilent},
     false,
     {"PREPARED?"},
     "request \"PREPARED?\": no reply in time"},
    {"PeerHangsUp",
     true,
     {"OK prepared kstr", ScriptedPeer::kHangUp},
     false,
     {"PREPARED?", "CBUS f4"},
     "connection closed before a reply"},
    // An unprepared adapter is reported; nothing is written and no pin is touched.
    {"UnpreparedAdapterIsOnlyReported",
     true,
     {"OK unprepared"},
     false,
     {"PREPARED?"},
     "adapter not prepared",
     AdapterResult::kAdapterNotPrepared},
    {"AnotherMarkerIsNotPrepared",
     false,
     {"OK prepared ABCD"},
     false,
     {"PREPARED?"},
     "adapter not prepared (EEPROM marker \"ABCD\", expected \"kstr\")",
     AdapterResult::kAdapterNotPrepared},
    {"PreparedWithoutAMarkerIsNoReply",
     true,
     {"OK prepared"},
     false,
     {"PREPARED?"},
     "not a prepared reply: OK prepared"},
    {"PreparedQueryRefused",
     true,
     {"ERR unknown request"},
     false,
     {"PREPARED?"},
     "request \"PREPARED?\": unknown request"},
    {"PreparedQueryAnsweredWithAMode",
     true,
     {"OK normal"},
     false,
     {"PREPARED?"},
     "not a prepared reply: OK normal"},
    // The operator's explicit request.
    {"PrepareWritesTheMarkerThenNeedsAReplug",
     true,
     {"OK unprepared", "OK prepared kstr"},
     false,
     {"PREPARED?", "PREPARE kstr"},
     "EEPROM prepared; the adapter must be replugged",
     AdapterResult::kAdapterPrepared,
     SimAdapter::kDefaultMarker,
     true},
    {"PrepareWithTheConstructorsMarker",
     true,
     {"OK prepared kstr", "OK prepared Ab9#"},
     false,
     {"PREPARED?", "PREPARE Ab9#"},
     "EEPROM prepared; the adapter must be replugged",
     AdapterResult::kAdapterPrepared,
     "Ab9#",
     true},
    {"PrepareOfAPreparedAdapterWritesNothing",
     true,
     {"OK prepared kstr"},
     true,
     {"PREPARED?"},
     "sim adapter: already prepared with marker kstr",
     0,
     SimAdapter::kDefaultMarker,
     true},
    {"PreparationRefused",
     true,
     {"OK unprepared", "ERR PREPARE needs a marker of four printable characters"},
     false,
     {"PREPARED?", "PREPARE kstr"},
     "request \"PREPARE kstr\": PREPARE needs a marker",
     0,
     SimAdapter::kDefaultMarker,
     true},
    {"PreparationStoresAnotherMarker",
     true,
     {"OK unprepared", "OK prepared XXXX"},
     false,
     {"PREPARED?", "PREPARE kstr"},
     "the adapter stores marker \"XXXX\", not \"kstr\"",
     0,
     SimAdapter::kDefaultMarker,
     true},
};

class SimAdapterPeerTest : public ::testing::TestWithParam<PeerCase>
{
};

TEST_P(SimAdapterPeerTest, SwitchesOrReportsWhy)
{
    const PeerCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("adapter.sock"));
    // The peer is declared before the adapter, so it is destroyed after it and keeps listening for
    // every connection the adapter makes.
    ScriptedPeer peer(path, c.replies);
    ASSERT_TRUE(peer.listening());

    SimAdapter adapter(path, kShortWait, 300ms, c.marker);
    // The capture is created before the call so that every message logged during the call is
    // collected.
    MessageCapture capture;
    const AdapterResult result = c.prepare ? adapter.prepare() : adapter.switchBootMode(c.enter);
    const QStringList messages = capture.messages();

    EXPECT_EQ(result.ok, c.ok) << qPrintable(result.message);
    EXPECT_EQ(result.errorCode, c.errorCode);
    EXPECT_EQ(peer.requests(), c.requests);
    // Either success line counts. A failure must log neither, even when some patterns were already
    // sent before the refusal.
    const bool loggedSwitch = messages.contains(QStringLiteral("In ISP Mode !!!\n")) ||
                              messages.contains(QStringLiteral("Exit ISP Mode !!!\n"));
    if (c.ok) {
        // A success carries no message; its outcome is shown only by the log line.
        EXPECT_TRUE(result.message.isEmpty());
        EXPECT_TRUE(messages.contains(QString::fromLatin1(c.expected))) << qPrintable(messages.join('|'));
    } else {
        // Every failure starts with the socket path prefix, so the caller's single log line says
        // which adapter failed.
        EXPECT_TRUE(result.message.startsWith(QStringLiteral("adapter control socket %1: ").arg(path)))
            << qPrintable(result.message);
        EXPECT_TRUE(result.message.contains(QString::fromLatin1(c.expected))) << qPrintable(result.message);
        EXPECT_FALSE(loggedSwitch);
        // A failure is returned, not logged here: the caller logs it once.
        EXPECT_FALSE(messages.contains(result.message)) << qPrintable(messages.join('|'));
    }
    // kAdapterPrepared arrives with ok false, yet unlike any other failure it also logs the replug
    // request.
    if (c.errorCode == AdapterResult::kAdapterPrepared) {
        EXPECT_TRUE(messages.contains(QStringLiteral("Please Replug Device,then Reopen this exe\n")));
    }
}

// Names each instance after PeerCase::name, so a failing instance names its scripted exchange.
INSTANTIATE_TEST_SUITE_P(Peer, SimAdapterPeerTest, ::testing::ValuesIn(kPeerCases),
                         [](const ::testing::TestParamInfo<PeerCase> &info) {
                             return std::string(info.param.name);
                         });

// The socket is out of reach before any request is sent. queryMode must report exactly the message
// that switchBootMode returned.
TEST(SimAdapterSocketTest, UnreachableSocketIsAClearError)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile plainFile(dir.filePath(QStringLiteral("not-a-socket")));
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.close();

    // 107 bytes is the longest path that fits in Linux's 108-byte sun_path with its terminating
    // zero. The 120-character name exceeds it even before the folder is added.
    const struct
    {
        QString path;
        const char *reason;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing.sock")), "cannot connect (No such file or directory)"},
        {plainFile.fileName(), "cannot connect (Connection refused)"},
        {dir.filePath(QString(120, QLatin1Char('s'))), "path longer than 107 bytes"},
    };
    for (const auto &c : cases) {
        SimAdapter adapter(c.path, kShortWait);
        const AdapterResult result = adapter.switchBootMode(true);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, QStringLiteral("adapter control socket %1: %2").arg(c.path, c.reason));
        BoardMode mode = BoardMode::Normal;
        QString error;
        EXPECT_FALSE(adapter.queryMode(&mode, &error));
        EXPECT_EQ(error, result.message);
    }
}

#ifdef KESTREL_HAS_SIM

// The adapter against kestrel-sim: the board's mode through "MODE?" and its answers on
// the pseudo-terminal, read raw as the program's serial port reads them.
class SimAdapterSimTest : public ::testing::Test
{
protected:
    // The pseudo-terminal is opened raw and non-blocking, so exchange sees the board's bytes
    // unchanged and poll alone decides how long to wait.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_socket = m_dir.filePath(QStringLiteral("adapter.sock"));
        // No device log line at boot, so the first frame on the line is the handshake reply.
        m_sim = std::make_unique<SimProcess>(
            QStringList{QStringLiteral("--control"), m_socket, QStringLiteral("--log-line"), QString()} +
            extraOptions());
        ASSERT_TRUE(m_sim->started()) << qPrintable(m_sim->output());
        m_fd =
            ::open(QFile::encodeName(m_sim->pty()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(m_fd, 0);
        termios settings = {};
        ASSERT_EQ(tcgetattr(m_fd, &settings), 0);
        cfmakeraw(&settings);
        // Raw mode turns off echo and byte translation. Without it, a request could be echoed back
        // and counted as the board's answer.
        ASSERT_EQ(tcsetattr(m_fd, TCSANOW, &settings), 0);
    }
    void TearDown() override
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    // A hook that lets subclasses add simulator options; SimAdapterUnpreparedTest uses it. SetUp
    // calls it, where virtual dispatch already reaches the subclass.
    virtual QStringList extraOptions() const { return {}; }

    // If the query fails, the EXPECT fails the test and Reset is returned. The tests only ever
    // compare against Normal or Bootloader, so that return cannot match.
    BoardMode mode(SimAdapter &adapter)
    {
        BoardMode mode = BoardMode::Reset;
        QString error;
        EXPECT_TRUE(adapter.queryMode(&mode, &error)) << qPrintable(error);
        return mode;
    }

    // Sends request on the line and collects what comes back for up to waitMs, until
    // `expected` bytes have arrived.
    QByteArray exchange(const QByteArray &request, int expected, int waitMs = 3000)
    {
        // Discards pending input first, so bytes left over from earlier traffic do not count
        // toward `expected`.
        tcflush(m_fd, TCIFLUSH);
        EXPECT_EQ(::write(m_fd, request.constData(), size_t(request.size())), request.size());
        QByteArray bytes;
        QElapsedTimer timer;
        timer.start();
        // The loop stops once `expected` bytes have arrived or waitMs has passed. One read can
        // return more than `expected`, which is why handshake replies are checked with startsWith.
        while (bytes.size() < expected && timer.elapsed() < waitMs) {
            pollfd pfd = {m_fd, POLLIN, 0};
            // Each poll waits only for the time still left, so the whole exchange stays close to
            // waitMs.
            if (::poll(&pfd, 1, int(waitMs - timer.elapsed())) > 0) {
                char buffer[256];
                const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
                if (got > 0) {
                    bytes.append(buffer, int(got));
                }
            }
        }
        return bytes;
    }

    QByteArray handshake()
    {
        return exchange(buildEmbFrame(false, EmbCommand::Handshake, QByteArray(1, '\0')), 2);
    }

    QTemporaryDir m_dir;
    QString m_socket;
    std::unique_ptr<SimProcess> m_sim;
    int m_fd = -1;
};

// Each switch is followed by a mode query and a check on the line: a one-byte exchange in
// Bootloader mode, or a handshake in Normal mode.
TEST_F(SimAdapterSimTest, EnterStartsTheBootloaderAndLeaveTheFirmware)
{
    SimAdapter adapter(m_socket, kShortWait);
    ASSERT_EQ(mode(adapter), BoardMode::Normal);
    ASSERT_TRUE(handshake().startsWith("\xBB\x55"));

    const AdapterResult entered = adapter.switchBootMode(true);
    ASSERT_TRUE(entered.ok) << qPrintable(entered.message);
    EXPECT_EQ(mode(adapter), BoardMode::Bootloader);
    EXPECT_EQ(exchange(QByteArray(1, '\x7F'), 1), QByteArray(1, '\x79'));

    // Entering again from the bootloader restarts into it once more.
    ASSERT_TRUE(adapter.switchBootMode(true).ok);
    EXPECT_EQ(mode(adapter), BoardMode::Bootloader);

    const AdapterResult left = adapter.switchBootMode(false);
    ASSERT_TRUE(left.ok) << qPrintable(left.message);
    EXPECT_EQ(mode(adapter), BoardMode::Normal);
    EXPECT_TRUE(handshake().startsWith("\xBB\x55"));
}

// Once the simulator is killed its socket no longer accepts connections, so the next switch must
// fail with "cannot connect".
TEST_F(SimAdapterSimTest, StoppedSimulatorIsReportedNotWaitedFor)
{
    SimAdapter adapter(m_socket, kShortWait);
    ASSERT_TRUE(adapter.switchBootMode(true).ok);
    m_sim->kill();
    const AdapterResult result = adapter.switchBootMode(false);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(
        result.message.startsWith(QStringLiteral("adapter control socket %1: cannot connect").arg(m_socket)))
        << qPrintable(result.message);
}

// A simulator whose adapter EEPROM is not yet prepared.
class SimAdapterUnpreparedTest : public SimAdapterSimTest
{
protected:
    QStringList extraOptions() const override { return {QStringLiteral("--adapter-unprepared")}; }

    // Returns false when the query itself fails; the EXPECT has then already failed the test.
    bool prepared(SimAdapter &adapter)
    {
        bool prepared = false;
        QString error;
        EXPECT_TRUE(adapter.queryPrepared(&prepared, &error)) << qPrintable(error);
        return prepared;
    }
};

// A switch is refused while the adapter is unprepared. prepare() stores the marker but still
// refuses switches until a replug, and the board keeps running its firmware the whole time.
TEST_F(SimAdapterUnpreparedTest, SwitchLeavesItAlonePrepareNeedsAReplug)
{
    SimAdapter adapter(m_socket, kShortWait);
    EXPECT_FALSE(prepared(adapter));
    ASSERT_EQ(mode(adapter), BoardMode::Normal);

    // A switch only reports the adapter.
    const AdapterResult refused = adapter.switchBootMode(true);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.errorCode, AdapterResult::kAdapterNotPrepared);
    EXPECT_FALSE(prepared(adapter));
    EXPECT_EQ(mode(adapter), BoardMode::Normal);

    // The explicit preparation writes the marker; the pins wait for the replug.
    const AdapterResult first = adapter.prepare();
    EXPECT_FALSE(first.ok);
    EXPECT_EQ(first.errorCode, AdapterResult::kAdapterPrepared);
    EXPECT_TRUE(prepared(adapter));
    EXPECT_EQ(mode(adapter), BoardMode::Normal);
    EXPECT_TRUE(handshake().startsWith("\xBB\x55")) << "the board stopped running its firmware";
    const AdapterResult beforeReplug = adapter.switchBootMode(true);
    EXPECT_FALSE(beforeReplug.ok);
    EXPECT_TRUE(beforeReplug.message.contains(QStringLiteral("adapter needs a replug")))
        << qPrintable(beforeReplug.message);
    EXPECT_EQ(mode(adapter), BoardMode::Normal);

    // A separate control client sends the replug request directly to the simulator's socket.
    SimTesting::ControlClient replug(m_socket);
    EXPECT_EQ(replug.exchange(SimAdapterProtocol::replugRequest()), QByteArray("OK normal\n"));
    const AdapterResult second = adapter.switchBootMode(true);
    ASSERT_TRUE(second.ok) << qPrintable(second.message);
    EXPECT_EQ(second.errorCode, 0);
    EXPECT_EQ(mode(adapter), BoardMode::Bootloader);
    EXPECT_EQ(exchange(QByteArray(1, '\x7F'), 1), QByteArray(1, '\x79'));
}

// Two simulators, each with its adapter: the adapter of a port is the one whose socket
// serves that port, and the other one is never sent a request.
TEST(SimAdapterChoiceTest, OnlyTheAdapterOfThePortIsDriven)
{
    // A is started without a link, so it is reached only through its pty. B is also given a link
    // path.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString socketA = dir.filePath(QStringLiteral("a.sock"));
    const QString socketB = dir.filePath(QStringLiteral("b.sock"));
    const QString linkB = dir.filePath(QStringLiteral("chassis-b"));
    SimProcess a({QStringLiteral("--control"), socketA});
    SimProcess b({QStringLiteral("--control"), socketB, QStringLiteral("--link"), linkB});
    ASSERT_TRUE(a.started() && b.started());

    // B is named by its stable link, as a configuration may name it.
    SimAdapter adapterB({socketA, socketB}, linkB, kShortWait);
    ASSERT_TRUE(adapterB.switchBootMode(true).ok);
    EXPECT_EQ(adapterB.socketPath(), socketB);
    SimAdapter adapterA({socketA}, a.pty(), kShortWait);
    BoardMode modeA = BoardMode::Reset;
    QString error;
    ASSERT_TRUE(adapterA.queryMode(&modeA, &error)) << qPrintable(error);
    EXPECT_EQ(modeA, BoardMode::Normal);
    // No mode change appears in A's log, so switching B's adapter left A's board alone.
    EXPECT_FALSE(a.log().contains(QStringLiteral("board now in mode")));

    // No simulator serves this path, so the switch is refused by name and A's log still shows no
    // mode change.
    SimAdapter nobody({socketA, socketB}, dir.filePath(QStringLiteral("elsewhere")), kShortWait);
    const AdapterResult none = nobody.switchBootMode(true);
    EXPECT_FALSE(none.ok);
    EXPECT_TRUE(none.message.startsWith(QStringLiteral("no simulator adapter serves ")))
        << qPrintable(none.message);
    EXPECT_FALSE(a.log().contains(QStringLiteral("board now in mode")));
}

#endif // KESTREL_HAS_SIM

} // namespace
