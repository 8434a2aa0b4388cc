// kestrel-sim, the virtual chassis, seen from the program's side of its pseudo-terminal:
// requests built with the program's own frame builder, replies read with plain POSIX
// calls and checked byte by byte.
#include "chassissimfixture.h"
#include "support/simcontrolclient.h"
#include "support/testpaths.h"

#include <QFileInfo>

#ifdef KESTREL_HAS_SIM

namespace {

using namespace EmbFrame;
using namespace SimTesting;
using SimAdapterProtocol::BoardMode;

// Runs kestrel-sim through the ChassisSimTest fixture and checks its EMB replies on the
// pseudo-terminal: handshake and version answers field by field, start-up log lines, requests that
// go unanswered, frames found in noise and split writes, and the fault options that add garbage,
// chunking, delays, drops and hang-ups. Further tests use the control socket, which switches the
// board between normal, reset and bootloader modes, injects log lines and refuses malformed lines.
// The rest check the link and socket files, SIGTERM and the command line. Each test starts the
// simulator with start() and reads through takeReplies, readReplies or readRaw with a timeout.
TEST_F(ChassisSimTest, HandshakeReplyCarriesIdentifierAndEchoesTheWriteBit)
{
    ASSERT_TRUE(start(kNoStartLine));
    // The reply must echo the request's write bit, so the same handshake is sent once as a read
    // and once as a write.
    for (bool isWrite : {false, true}) {
        send(buildEmbFrame(isWrite, EmbCommand::Handshake, QByteArray(1, '\0')));
        const QList<Reply> replies = takeReplies(1, 3000);
        ASSERT_EQ(replies.size(), 1) << "isWrite " << isWrite;
        const Reply &reply = replies.first();
        EXPECT_EQ(quint8(reply.raw.at(0)), 0xBB);
        EXPECT_EQ(quint8(reply.raw.at(1)), 0x55);
        EXPECT_EQ(quint8(reply.raw.at(kOffsetFrameType)), kFrameTypeBody);
        // The little-endian length field at kOffsetFrameLength counts the whole frame less
        // kLengthFieldBias.
        EXPECT_EQ(int(le(reply.raw, kOffsetFrameLength, 2)), reply.raw.size() - kLengthFieldBias);
        EXPECT_EQ(reply.cmdCode, EmbCommand::Handshake);
        EXPECT_EQ(reply.errCode, 0);
        EXPECT_EQ(reply.isWrite, isWrite);
        ASSERT_GE(reply.data.size(), DeviceIdentity::IdentifierOffset + 4);
        // The identifier is checked twice: as raw bytes on the wire, and read little-endian as
        // DeviceIdentity::Identifier.
        EXPECT_EQ(reply.data.mid(DeviceIdentity::IdentifierOffset, 4), QByteArray::fromHex("5453454b"));
        EXPECT_EQ(le(reply.data, DeviceIdentity::IdentifierOffset, 4), DeviceIdentity::Identifier);
        EXPECT_TRUE(reply.checksumOk) << reply.raw.toHex(' ').constData();
    }
}

TEST_F(ChassisSimTest, VersionAnswersCarryTheConfiguredTexts)
{
    // A 16-character version fills its field with no terminator; a longer date is cut
    // at its 30 bytes.
    const QString longDate = QStringLiteral("2026-11-02 10:20:30 build 123456789");
    ASSERT_TRUE(
        start(kNoStartLine + QStringList{"--mcu-version", "V9.8.7", "--mcu-date", "2025-01-02 03:04:05",
                                         "--fpga-version", "FPGA-1234567890X", "--fpga-date", longDate}));
    // FPGA-1234567890X has exactly 16 characters and fills its field; longDate has 35 characters,
    // of which the answer keeps the first 30.
    struct Case
    {
        quint8 selector;
        QString version;
        QString date;
    } cases[] = {{1, "V9.8.7", "2025-01-02 03:04:05"}, {2, "FPGA-1234567890X", longDate.left(30)}};
    for (const Case &c : cases) {
        send(versionRequest(c.selector));
        const QList<Reply> replies = takeReplies(1, 3000);
        ASSERT_EQ(replies.size(), 1) << "selector " << int(c.selector);
        const Reply &reply = replies.first();
        EXPECT_EQ(reply.cmdCode, EmbCommand::Version);
        EXPECT_TRUE(reply.checksumOk);
        // The answer holds the selector at byte 1, a 16-byte version field at bytes 16 to 31 and a
        // 30-byte date field at bytes 38 to 67, so it needs at least 68 bytes.
        ASSERT_GE(reply.data.size(), 68);
        EXPECT_EQ(quint8(reply.data.at(1)), c.selector);
        EXPECT_EQ(zeroEnded(reply.data.mid(16, 16)), c.version);
        EXPECT_EQ(zeroEnded(reply.data.mid(38, 30)), c.date);
    }
}

TEST_F(ChassisSimTest, DefaultVersionTextsAreSensible)
{
    ASSERT_TRUE(start(kNoStartLine));
    send(versionRequest(1));
    const QList<Reply> replies = takeReplies(1, 3000);
    ASSERT_EQ(replies.size(), 1);
    // Without version options the simulator reports these built-in texts, which the bootloader
    // tests also expect as the power-up version.
    EXPECT_EQ(zeroEnded(replies.first().data.mid(16, 16)), QStringLiteral("V1.2.3"));
    EXPECT_EQ(zeroEnded(replies.first().data.mid(38, 30)), QStringLiteral("2026-11-02 10:20:30"));
}

TEST_F(ChassisSimTest, StartUpLogLinesArriveInOrder)
{
    ASSERT_TRUE(start({"--log-line", "boot stage one", "--log-line", "boot stage two"}));
    // Each --log-line becomes one DeviceLogLine frame, sent unasked in the order given.
    const QList<Reply> replies = takeReplies(2, 3000);
    ASSERT_EQ(replies.size(), 2);
    const char *texts[] = {"boot stage one", "boot stage two"};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(replies[i].cmdCode, EmbCommand::DeviceLogLine);
        EXPECT_TRUE(replies[i].checksumOk);
        // One leading byte, then the text.
        EXPECT_EQ(replies[i].data.mid(1), QByteArray(texts[i]));
    }
}

TEST_F(ChassisSimTest, DefaultStartUpSendsOneLogLine)
{
    // With no options at all the simulator sends one log line of its own, with text after its
    // leading byte.
    ASSERT_TRUE(start({}));
    const QList<Reply> replies = takeReplies(1, 3000);
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies.first().cmdCode, EmbCommand::DeviceLogLine);
    EXPECT_GT(replies.first().data.size(), 1);
}

TEST_F(ChassisSimTest, UnknownCommandsAndSelectorsGetNoAnswer)
{
    ASSERT_TRUE(start(kNoStartLine));
    // An unknown command code comes first, then a code that is not served, then version selector
    // 4; none of them may be answered.
    send(buildEmbFrame(false, 0x0BADC0DE, QByteArray(4, '\x11')));
    send(buildEmbFrame(true, 0x01000106, QByteArray::fromHex("0001")));
    send(versionRequest(4));
    // Replies keep their order: any answer to the requests above would come first.
    send(handshakeRequest());
    const QList<Reply> replies = takeReplies(1, 3000);
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies.first().cmdCode, EmbCommand::Handshake);
    // Another 100 ms with nothing shows that no late answer to the first three requests comes
    // after the handshake either.
    EXPECT_TRUE(takeReplies(1, 100).isEmpty());
}

TEST_F(ChassisSimTest, RequestsAreFoundBehindNoiseAndAcrossWrites)
{
    ASSERT_TRUE(start(kNoStartLine));
    QByteArray broken = handshakeRequest();
    broken[broken.size() - 1] = char(broken.at(broken.size() - 1) ^ 0xFF); // wrong checksum
    const QByteArray good = versionRequest(2);
    // Noise, a lone head, a frame with a bad checksum, then a good one in three writes.
    send(QByteArray::fromHex("0155bb55ff55") + broken + good.left(5));
    // A short read while only the first five bytes of the good frame are out makes the simulator
    // receive that frame across several writes.
    readReplies(1, 50);
    send(good.mid(5, 20));
    send(good.mid(25));
    const QList<Reply> replies = takeReplies(1, 3000);
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies.first().cmdCode, EmbCommand::Version);
    EXPECT_EQ(quint8(replies.first().data.at(1)), 2);
    // Neither the noise nor the frame with the broken checksum may produce an answer, before or
    // after the version reply.
    EXPECT_TRUE(takeReplies(1, 100).isEmpty());
}

TEST_F(ChassisSimTest, SilentNeverAnswersTheHandshake)
{
    // --silent drops only the handshake answers, so the version request behind two handshakes must
    // give the first reply.
    ASSERT_TRUE(start(kNoStartLine + QStringList{"--silent"}));
    send(handshakeRequest());
    send(handshakeRequest());
    // The board itself is alive: a later request is answered, and first.
    send(versionRequest(1));
    const QList<Reply> replies = takeReplies(1, 3000);
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies.first().cmdCode, EmbCommand::Version);
    EXPECT_TRUE(takeReplies(1, 100).isEmpty());
}

TEST_F(ChassisSimTest, ReopenedSlaveKeepsBeingServed)
{
    ASSERT_TRUE(start(kNoStartLine));
    for (int round = 0; round < 3; ++round) {
        send(handshakeRequest());
        const QList<Reply> replies = takeReplies(1, 3000);
        ASSERT_EQ(replies.size(), 1) << "round " << round;
        EXPECT_EQ(replies.first().cmdCode, EmbCommand::Handshake);
        // Closing and reopening the slave side must not stop the simulator from serving the
        // pseudo-terminal.
        closeSlave();
        ASSERT_TRUE(openSlave());
    }
}

TEST_F(ChassisSimTest, GarbageAndChunksLeaveTheReplyIntact)
{
    struct Case
    {
        QStringList options;
        int garbage;
    } cases[] = {
        {{"--garbage", "7"}, 7},
        {{"--chunk", "3"}, 0},
        {{"--garbage", "40", "--chunk", "5", "--chunk-gap", "1"}, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        ASSERT_TRUE(start(kNoStartLine + c.options));
        send(handshakeRequest());
        // readReplies keeps the byte stream, so stream.noise counts the bytes outside any frame:
        // the configured garbage, and nothing from chunking alone.
        ReplyStream &stream = readReplies(1, 3000);
        ASSERT_EQ(stream.replies.size(), 1);
        EXPECT_EQ(stream.noise, c.garbage);
        EXPECT_EQ(stream.replies.first().cmdCode, EmbCommand::Handshake);
        EXPECT_TRUE(stream.replies.first().checksumOk);
        // Bytes 1 to 4 must carry the same identifier bytes as in the plain handshake, whatever
        // garbage or chunking was added.
        EXPECT_EQ(stream.replies.first().data.mid(1, 4), QByteArray::fromHex("5453454b"));
        // stop() ends this simulator so that the next case starts a fresh one with its own
        // options.
        stop();
    }
}

TEST_F(ChassisSimTest, ChunkGapsSpreadTheReplyOverTime)
{
    // 37 bytes in chunks of 4: nine pauses of 10 ms. Only a lower bound is checked.
    ASSERT_TRUE(start(kNoStartLine + QStringList{"--chunk", "4", "--chunk-gap", "10"}));
    QElapsedTimer timer;
    timer.start();
    send(handshakeRequest());
    ASSERT_EQ(takeReplies(1, 3000).size(), 1);
    // Nine gaps of 10 ms make 90 ms; the bound of 45 ms still fails a reply sent in one piece.
    EXPECT_GE(timer.elapsed(), 45);
}

TEST_F(ChassisSimTest, DropEveryNthReply)
{
    ASSERT_TRUE(start(kNoStartLine + QStringList{"--drop-every", "2"}));
    QList<bool> answered;
    for (int i = 0; i < 4; ++i) {
        send(handshakeRequest());
        // With --drop-every 2 the second and fourth replies are dropped, and an answer must show
        // up within 250 ms to count.
        answered.append(takeReplies(1, 250).size() == 1);
    }
    EXPECT_EQ(answered, (QList<bool>{true, false, true, false}));
}

TEST_F(ChassisSimTest, HandshakeDelayHoldsTheReplyBack)
{
    ASSERT_TRUE(start(kNoStartLine + QStringList{"--handshake-delay", "200"}));
    QElapsedTimer timer;
    timer.start();
    send(handshakeRequest());
    ASSERT_EQ(takeReplies(1, 3000).size(), 1);
    // The bound sits 50 ms below the configured 200 ms delay.
    EXPECT_GE(timer.elapsed(), 150);
}

TEST_F(ChassisSimTest, CloseAfterHangsTheLineUp)
{
    ASSERT_TRUE(start(kNoStartLine + QStringList{"--close-after", "2"}));
    send(handshakeRequest());
    ASSERT_EQ(takeReplies(1, 3000).size(), 1);
    send(handshakeRequest());
    // The second reply still arrives, then the line is gone.
    EXPECT_EQ(takeReplies(1, 3000).size(), 1);
    // This read sees the line hang up and sets m_hungUp; no further reply is expected from it.
    takeReplies(1, 3000);
    EXPECT_TRUE(m_hungUp);
    const QByteArray request = handshakeRequest();
    // Once the simulator has closed its side, a write to the slave fails with EIO.
    EXPECT_LT(::write(m_fd, request.constData(), size_t(request.size())), 0);
    EXPECT_EQ(errno, EIO);
}

TEST_F(ChassisSimTest, ControlSocketSwitchesBetweenFirmwareAndBootloader)
{
    const QString socketPath = m_dir.filePath("adapter.sock");
    ASSERT_TRUE(start({"--control", socketPath, "--log-line", "firmware up"}));
    ASSERT_EQ(takeReplies(1, 3000).size(), 1); // the power-up log line
    ControlClient control(socketPath);
    ASSERT_TRUE(control.connected());
    // modeAfter sends a control request and holds true when the answer reports the given mode; a
    // fresh simulator reports normal.
    EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::modeRequest(), BoardMode::Normal));

    // Enter the bootloader: reset held with BOOT0 high, then released.
    EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::cbusRequest(0xF4), BoardMode::Reset));
    send(handshakeRequest());
    // A board held in reset answers nothing within 200 ms.
    EXPECT_TRUE(takeReplies(1, 200).isEmpty()) << "a board in reset answered";
    EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::cbusRequest(0xFC), BoardMode::Bootloader));
    send(QByteArray(1, '\x7F'));
    // In the bootloader the sync byte 0x7F is answered with the single ACK 0x79.
    EXPECT_EQ(readRaw(1, 3000), QByteArray(1, '\x79'));
    // The bootloader takes an EMB frame for malformed commands: NACKs, never a frame.
    send(handshakeRequest());
    // Up to 64 bytes are gathered within 200 ms; they must start with a NACK and contain no EMB
    // frame head.
    const QByteArray answer = readRaw(64, 200);
    EXPECT_FALSE(answer.contains("\xBB\x55")) << answer.toHex(' ').constData();
    EXPECT_TRUE(answer.startsWith('\x1F')) << answer.toHex(' ').constData();

    // Leave: reset held with BOOT0 low, then released: the firmware boots and logs.
    EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::cbusRequest(0xF0), BoardMode::Reset));
    EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::cbusRequest(0xF8), BoardMode::Normal));
    // Leaving reset in normal mode boots the firmware, which sends its --log-line before it
    // answers the handshake.
    QList<Reply> replies = takeReplies(1, 3000);
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies.first().cmdCode, EmbCommand::DeviceLogLine);
    EXPECT_EQ(replies.first().data.mid(1), QByteArray("firmware up"));
    send(handshakeRequest());
    replies = takeReplies(1, 3000);
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies.first().cmdCode, EmbCommand::Handshake);
}

TEST_F(ChassisSimTest, ControlSocketSendsLogLinesAndRefusesNonsense)
{
    const QString socketPath = m_dir.filePath("adapter.sock");
    ASSERT_TRUE(start(kNoStartLine + QStringList{"--control", socketPath}));
    ControlClient control(socketPath);
    ASSERT_TRUE(control.connected());
    EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::logRequest("temperature 41 C"), BoardMode::Normal));
    const QList<Reply> replies = takeReplies(1, 3000);
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies.first().cmdCode, EmbCommand::DeviceLogLine);
    EXPECT_EQ(replies.first().data.mid(1), QByteArray("temperature 41 C"));

    // A CBUS with no value, with one digit or with a non-hex digit, the unknown RESET and a
    // lowercase query each get an ERR line.
    for (const QByteArray &request : {QByteArray("CBUS\n"), QByteArray("CBUS f\n"), QByteArray("CBUS fg\n"),
                                      QByteArray("RESET\n"), QByteArray("mode?\n")}) {
        EXPECT_TRUE(control.exchange(request).startsWith("ERR ")) << request.constData();
    }
    // A board in reset cannot log.
    EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::cbusRequest(0xF0), BoardMode::Reset));
    EXPECT_TRUE(control.exchange(SimAdapterProtocol::logRequest("x")).startsWith("ERR "));
}

// A client that sends many requests before reading gets every answer, in order.
TEST_F(ChassisSimTest, ControlSocketAnswersManyRequestsSentAtOnce)
{
    const QString socketPath = m_dir.filePath("adapter.sock");
    ASSERT_TRUE(start(kNoStartLine + QStringList{"--control", socketPath}));
    ControlClient control(socketPath);
    ASSERT_TRUE(control.connected());
    QByteArray burst;
    for (int i = 0; i < 1000; ++i)
        burst += "MODE?\n";
    // All 1000 queries go out in one write, and the first exchange returns only the first answer
    // line.
    EXPECT_EQ(control.exchange(burst), QByteArray("OK normal\n"));
    // The other 999 answers are read one per exchange with nothing sent, each in its turn.
    for (int i = 1; i < 1000; ++i)
        ASSERT_EQ(control.exchange(QByteArray()), QByteArray("OK normal\n")) << "answer " << i;
}

// A line over 4096 bytes is refused whole, even when its end arrives in the same read as
// the bytes that take it over the limit: nothing of it reaches the board.
TEST_F(ChassisSimTest, ControlSocketRefusesAnOverlongLine)
{
    const QString socketPath = m_dir.filePath("adapter.sock");
    ASSERT_TRUE(start(kNoStartLine + QStringList{"--control", socketPath}));
    ControlClient control(socketPath);
    ASSERT_TRUE(control.connected());
    // The 5000 x bytes exceed the 4096-byte limit, so the whole LOG line is refused with a single
    // ERR line.
    EXPECT_EQ(control.exchange("LOG " + QByteArray(5000, 'x') + "\n"), QByteArray("ERR line too long\n"));
    // No log line may reach the pseudo-terminal within 500 ms, not even part of the refused text.
    EXPECT_TRUE(takeReplies(1, 500).isEmpty());
}

TEST_F(ChassisSimTest, BootOptionStartsInTheBootloader)
{
    const QString socketPath = m_dir.filePath("adapter.sock");
    // --boot starts the board in bootloader mode, so the power-up log line never comes.
    ASSERT_TRUE(start({"--boot", "--control", socketPath}));
    ControlClient control(socketPath);
    ASSERT_TRUE(control.connected());
    EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::modeRequest(), BoardMode::Bootloader));
    send(QByteArray(1, '\x7F'));
    // Only the acknowledgement: no log line, since the firmware did not boot.
    EXPECT_EQ(readRaw(2, 200), QByteArray(1, '\x79'));
}

TEST_F(ChassisSimTest, PacingFollowsTheSlaveLineRate)
{
    ASSERT_TRUE(start(kNoStartLine + QStringList{"--pace"}));
    constexpr unsigned baud = 4800;
    // setBaud sets the line rate of the slave side, which --pace follows.
    ASSERT_TRUE(setBaud(baud));
    QElapsedTimer timer;
    timer.start();
    send(versionRequest(1));
    const QList<Reply> replies = takeReplies(1, 5000);
    const qint64 elapsed = timer.elapsed();
    ASSERT_EQ(replies.size(), 1);
    // 8N1: ten bits a byte on the wire.
    const qint64 wireMs = qint64(replies.first().raw.size()) * 10 * 1000 / baud;
    EXPECT_GE(elapsed, wireMs / 2) << "reply of " << replies.first().raw.size() << " bytes";
}

TEST_F(ChassisSimTest, LinkAndSocketExistWhileRunningAndGoOnSigterm)
{
    const QString linkPath = m_dir.filePath("chassis-port");
    const QString socketPath = m_dir.filePath("adapter.sock");
    ASSERT_TRUE(start({"--link", linkPath, "--control", socketPath}));
    // --link makes a symlink to the slave path of the pseudo-terminal.
    EXPECT_EQ(QFileInfo(linkPath).symLinkTarget(), m_slavePath);
    EXPECT_TRUE(QFileInfo::exists(socketPath));
    // terminate() sends SIGTERM; the simulator must exit normally with code 0 and remove both the
    // link and the socket.
    m_sim.terminate();
    ASSERT_TRUE(m_sim.waitForFinished(3000));
    EXPECT_EQ(m_sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_sim.exitCode(), 0);
    EXPECT_FALSE(QFileInfo(linkPath).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(socketPath));
}

TEST_F(ChassisSimTest, HelpNamesEveryOptionAndBadOptionsFail)
{
    QProcess help;
    help.start(TestPaths::sim(), {"--help"});
    ASSERT_TRUE(help.waitForFinished(5000));
    EXPECT_EQ(help.exitCode(), 0);
    const QByteArray text = help.readAllStandardOutput();
    for (const char *option : {"--link",         "--control",
                               "--mcu-version",  "--mcu-date",
                               "--fpga-version", "--fpga-date",
                               "--silent",       "--boot",
                               "--pace",         "--garbage",
                               "--chunk",        "--chunk-gap",
                               "--drop-every",   "--handshake-delay",
                               "--close-after",  "--log-line",
                               "--verbose",      "--help",
                               "--dump-images",  "--refuse-block",
                               "--drop-ack",     "--close-during-block",
                               "--boot-id",      "--no-extended-erase",
                               "--nack-chunk",   "--mute-after",
                               "--dump-flash",   "--adapter-unprepared"}) {
        EXPECT_TRUE(text.contains(option)) << option;
    }
    for (const char *option : {"--flash-wrong-byte", "--read-protected"})
        EXPECT_TRUE(text.contains(option)) << option;
    // Each set is malformed: an unknown option, negative, missing or non-numeric values, the
    // --refuse-block values 1:0 and 1:70000, an unknown --boot-id, flash addresses 0x07FFFFFF and
    // 0x08080000 just outside the 512 KiB from 0x08000000, or a byte value of 256.
    for (const QStringList &arguments :
         {QStringList{"--nonsense"}, QStringList{"--garbage", "-1"}, QStringList{"--chunk"},
          QStringList{"--drop-every", "two"}, QStringList{"--refuse-block", "1:0"},
          QStringList{"--refuse-block", "1:70000"}, QStringList{"--refuse-block", "x:2"},
          QStringList{"--drop-ack", "-1"}, QStringList{"--close-during-block", "1:2"},
          QStringList{"--boot-id", "usb"}, QStringList{"--boot-id"}, QStringList{"--nack-chunk", "-1"},
          QStringList{"--mute-after", "x"}, QStringList{"--dump-flash"}, QStringList{"--flash-wrong-byte"},
          QStringList{"--flash-wrong-byte", "0x07FFFFFF"}, QStringList{"--flash-wrong-byte", "0x08080000"},
          QStringList{"--flash-wrong-byte", "0x08000000=256"},
          QStringList{"--flash-wrong-byte", "0x08000000=x"}}) {
        QProcess bad;
        bad.start(TestPaths::sim(), arguments);
        ASSERT_TRUE(bad.waitForFinished(5000));
        EXPECT_NE(bad.exitCode(), 0) << arguments.join(' ').toStdString();
        // A refused command line must end the process before it prints the pseudo-terminal line on
        // standard output.
        EXPECT_TRUE(bad.readAllStandardOutput().isEmpty()) << "printed a PTY line anyway";
    }
}

} // namespace

#endif // KESTREL_HAS_SIM
