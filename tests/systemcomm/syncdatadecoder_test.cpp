/*
 * Tests a decoder that takes byte chunks through appendData, cuts reply frames out of a buffer in
 * the background and announces each one through a signal. Each test feeds recorded hex fixtures or
 * frames built by reply(), then appends a sentinel transfer-state reply and spins the Qt event
 * loop until the Recorder has seen it, so everything fed before it has been delivered. The fixture
 * sends the main spdlog log into a string stream, captures Qt messages and points the device log
 * at a suite-wide temporary folder. SetUp clears the global handshake flag, then builds the
 * decoder, hooks up its recorder and starts it, in that order.
 */
#include "systemcomm/syncdatadecoder.h"

#include "applog/spdlogapplication.h"
#include "support/messagecapture.h"
#include "systemcomm/decoderflags.h"
#include "systemcomm/devicelog.h"
#include "systemcomm/embcommands.h"
#include "systemcontrol/resultmodel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/hexfixture.h"
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Upper bound for every qWaitFor poll; a test that reaches it fails its ASSERT instead of hanging.
constexpr int kWaitMs = 5000;

QByteArray fixture(const char *name)
{
    // Names are relative to the decoder's fixture folder, and readHexFixture turns the named file
    // into the bytes that are fed.
    return readHexFixture(QStringLiteral("systemcomm/data/decoder/") + QLatin1String(name));
}

// A reply frame for the rows of the dispatch table, with its checksum.
QByteArray reply(quint32 cmd, bool isWrite, const QByteArray &data = QByteArray())
{
    // A 30-byte header, zero-filled so every field the builder does not set stays zero; bytes 0
    // and 1 carry the frame head.
    QByteArray frame(30, '\0');
    frame[0] = char(0xBB);
    frame[1] = char(0x55);
    frame[5] = 1;
    // The length field counts 22 header bytes plus the data and is stored little-endian, so 2 data
    // bytes give 24, written as 0x18 0x00.
    const int length = 22 + data.size();
    frame[8] = char(length & 0xFF);
    frame[9] = char(length >> 8);
    // Byte 10 marks a write or a read reply, and the dispatch rows below get different tags for
    // the same command depending on it.
    frame[10] = char(isWrite ? 0x61 : 0x41);
    frame[11] = 1;
    // The command code goes little-endian into bytes 22 to 25, so 0x12345678 is written as 78 56
    // 34 12.
    for (int i = 0; i < 4; ++i)
        frame[22 + i] = char(cmd >> (8 * i));
    // The data length goes little-endian into bytes 28 and 29, and the data itself follows the
    // header.
    frame[28] = char(data.size() & 0xFF);
    frame[29] = char(data.size() >> 8);
    frame += data;
    // The checksum is the sum of every header and data byte, kept to its low 16 bits and appended
    // low byte first; a sum of 0x018A is written as 8A 01.
    quint32 sum = 0;
    for (char byte : frame)
        sum += quint8(byte);
    frame.append(char(sum & 0xFF));
    frame.append(char((sum >> 8) & 0xFF));
    return frame;
}

// The transfer-state reply that closes every fed stream: once its tag is in, all that
// was fed before it has been decoded and delivered.
const QByteArray kSentinelData = QByteArrayLiteral("sentinel");
// Its "sentinel" data is what tells it apart from any other transfer-state reply a test feeds.
QByteArray sentinel()
{
    return reply(EmbCommand::TransferState, false, kSentinelData);
}

// One announced tag, taken from the kind and code of the announced command type; operator== lets
// EXPECT_EQ compare whole vectors of them.
struct Tag
{
    int kind;
    int code;
    bool operator==(const Tag &o) const { return kind == o.kind && code == o.code; }
};

// Lets gtest print Tags as {kind, code} in failure messages.
std::ostream &operator<<(std::ostream &out, const Tag &tag)
{
    return out << "{" << tag.kind << ", " << tag.code << "}";
}

// The two arguments of one decoder announcement, kept in arrival order.
struct Announced
{
    CommonType::ST_CmdType type;
    UnPackgePara para;
};

// Collects what a decoder announces, delivered to the test thread through queued
// connections as the link's relay gets it.
class Recorder : public QObject
{
public:
    // Queued connections run the lambdas on the test thread, only while qWaitFor or processEvents
    // spins the loop, so the vectors are only ever touched there; passing this as context drops
    // both connections when the recorder is destroyed.
    explicit Recorder(SyncDataDecoder &decoder)
    {
        connect(
            &decoder, &SyncDataDecoder::signal_praseEMBData, this,
            [this](CommonType::ST_CmdType type, UnPackgePara para) {
                announced.push_back({type, para});
            },
            Qt::QueuedConnection);
        // Output-info changes come from the ResultModel singleton rather than the decoder;
        // QOverload picks the two-int signal.
        connect(
            ResultModel::instance(), QOverload<int, int>::of(&ResultModel::sigOutputInfoChanged), this,
            [this](int kind, int sub) { outputInfo.emplace_back(kind, sub); }, Qt::QueuedConnection);
    }

    // The match is on command code, length and bytes, so a transfer-state reply with other data,
    // such as the two-byte row in the dispatch test, does not end the wait.
    bool sentinelSeen() const
    {
        for (const Announced &a : announced) {
            if (a.para.reqCmdCode == EmbCommand::TransferState && a.para.len == kSentinelData.size() &&
                QByteArray(reinterpret_cast<const char *>(a.para.pData.data()), a.para.len) == kSentinelData)
                return true;
        }
        return false;
    }

    // Tags before the sentinel's.
    std::vector<Tag> tagsBeforeSentinel() const
    {
        // Tags are copied in arrival order.
        std::vector<Tag> tags;
        for (const Announced &a : announced)
            tags.push_back({a.type.kind, a.type.code});
        // The sentinel is fed last and announces one tag, so when it has been seen dropping the
        // last tag removes exactly its tag; the emptiness check guards pop_back.
        if (!tags.empty() && sentinelSeen())
            tags.pop_back();
        return tags;
    }

    std::vector<Announced> announced;
    std::vector<std::pair<int, int>> outputInfo;
};

// A started decoder with an empty shared buffer, its recorder, the Qt messages and the
// main log; the device log goes to a temporary folder for the whole suite.
class SyncDataDecoderTest : public ::testing::Test
{
protected:
    // One temporary folder serves the whole suite, and the device log is reopened into it before
    // any decoder is built.
    static void SetUpTestSuite()
    {
        s_logDir = new QTemporaryDir;
        ASSERT_TRUE(DeviceLog::reopen(s_logDir->filePath(QStringLiteral("MCU"))));
    }
    // Deleting the QTemporaryDir also removes the folder with its log file.
    static void TearDownTestSuite()
    {
        delete s_logDir;
        s_logDir = nullptr;
    }

    // The sink is appended before setupLogger, and its pattern keeps only the level and the
    // message, giving lines such as "[info] text" that tests search.
    void SetUp() override
    {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(m_mainLog);
        sink->set_pattern("[%l] %v");
        ASSERT_TRUE(LG::SpdlogApplication::instance().appendSink(sink));
        ASSERT_TRUE(LG::SpdlogApplication::instance().setupLogger());
        // The handshake flag is global and a handshake reply sets it, so each test starts it at
        // false.
        DecoderFlags::handshakeReply().store(false);
        m_decoder = std::make_unique<SyncDataDecoder>();
        // The recorder is connected before the start, so no announcement can come before it
        // listens.
        m_recorder = std::make_unique<Recorder>(*m_decoder);
        ASSERT_TRUE(m_decoder->startDecoder());
    }
    void TearDown() override
    {
        // The decoder is stopped while the logger still exists, and only then is the logger shut
        // down.
        m_decoder->stopDecoder();
        LG::SpdlogApplication::instance().shutdownLogger();
    }

    // Feeds the chunks and the sentinel, and waits until the sentinel's tag is in.
    bool feedAndSettle(const std::vector<QByteArray> &chunks)
    {
        for (const QByteArray &chunk : chunks)
            m_decoder->appendData(chunk);
        m_decoder->appendData(sentinel());
        // qWaitFor processes events while it polls, which is what delivers the queued
        // announcements; it returns false after kWaitMs.
        return QTest::qWaitFor([this] { return m_recorder->sentinelSeen(); }, kWaitMs);
    }

    std::string mainLog()
    {
        // Flushing first puts every line logged so far into the stream before it is read.
        LG::SpdlogApplication::instance().flush();
        return m_mainLog.str();
    }

    static QTemporaryDir *s_logDir;
    // Holds the Qt messages logged while the test runs.
    MessageCapture m_messages;
    std::ostringstream m_mainLog;
    std::unique_ptr<SyncDataDecoder> m_decoder;
    std::unique_ptr<Recorder> m_recorder;
};

QTemporaryDir *SyncDataDecoderTest::s_logDir = nullptr;

// All cases run in turn against one decoder, so each must leave no bytes pending; the zero pending
// count shows nothing leaks into the next case.
TEST_F(SyncDataDecoderTest, RecordedStreamsGiveTheirTags)
{
    const QByteArray version = fixture("version_reply.hex");
    const QByteArray two = fixture("two_frames_one_chunk.hex");
    const struct
    {
        const char *name;
        std::vector<QByteArray> chunks;
        std::vector<Tag> tags;
    } cases[] = {
        {"handshake reply", {fixture("handshake_reply.hex")}, {{3, 0}, {1, 1}}},
        {"version answer", {version}, {{2, 16}, {1, 5}}},
        {"simulator's version answer", {fixture("sim_version_reply.hex")}, {{2, 16}, {1, 5}}},
        {"simulator's noise before a handshake reply",
         {fixture("sim_garbage_handshake.hex")},
         {{3, 0}, {1, 1}}},
        {"two frames in one chunk", {two}, {{2, 16}, {1, 5}, {6, 6}}},
        {"two frames, cut between chunks",
         {two.left(40), two.mid(40, 30), two.mid(70)},
         {{2, 16}, {1, 5}, {6, 6}}},
        {"garbage before the head", {fixture("garbage_then_frame.hex")}, {{2, 16}, {1, 5}}},
        {"wrapping length field", {fixture("length_fff8_then_frame.hex")}, {{3, 0}, {1, 1}}},
        {"too short length field", {fixture("short_length_then_frame.hex")}, {{3, 0}, {1, 1}}},
        {"oversized length field", {fixture("oversized_length_then_frame.hex")}, {{3, 0}, {1, 1}}},
        // Neither may announce the previous frame's result again.
        {"frame without a command body", {version, fixture("non_body_frame.hex")}, {{2, 16}, {1, 5}}},
        {"data length beyond the frame", {version, fixture("overlong_data_length.hex")}, {{2, 16}, {1, 5}}},
        {"device log line", {fixture("device_log_line.hex")}, {}},
        {"simulator's device log line", {fixture("sim_device_log_line.hex")}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the announcements are cleared between cases, not the decoder's buffer.
        m_recorder->announced.clear();
        ASSERT_TRUE(feedAndSettle(c.chunks));
        EXPECT_EQ(m_recorder->tagsBeforeSentinel(), c.tags);
        for (const Announced &a : m_recorder->announced)
            EXPECT_TRUE(a.type.text.isEmpty());
        EXPECT_EQ(m_decoder->pendingByteCount(), 0);
    }
}

TEST_F(SyncDataDecoderTest, AnnouncedRecordCarriesTheReply)
{
    ASSERT_TRUE(feedAndSettle({fixture("version_reply.hex")}));
    // At least two announcements are required before front() is read.
    ASSERT_GE(m_recorder->announced.size(), 2u);
    const UnPackgePara &para = m_recorder->announced.front().para;
    EXPECT_EQ(para.reqCmdCode, EmbCommand::Version);
    EXPECT_EQ(para.reqErrCode, 0);
    EXPECT_FALSE(para.bodyHead.isWrite);
    // The data is 0x01, a six-character version, a NUL, a ten-character date and a NUL: 1 + 6 + 1
    // + 10 + 1 = 19 bytes.
    ASSERT_EQ(para.len, 19);
    const QByteArray data(reinterpret_cast<const char *>(para.pData.data()), para.len);
    EXPECT_EQ(data, QByteArrayLiteral("\x01V1.2.3\0002024-05-17\0"));
}

TEST_F(SyncDataDecoderTest, ChecksumMismatchesAreDispatchedCountedAndLoggedOnce)
{
    // Taking the count sets it to zero, so the test counts from a known start.
    m_decoder->takeChecksumMismatches();
    const QByteArray good = reply(EmbCommand::Version, false, QByteArray::fromHex("000C000C"));
    // Sum of the good frame's bytes: the checksum it carries.
    ASSERT_EQ(good.right(2).toHex(), QByteArray("8a01"));
    // badLow raises the low checksum byte from 0x8A to 0x8B, and badHigh clears the high byte from
    // 0x01 to 0x00.
    QByteArray badLow = good;
    badLow[badLow.size() - 2] = char(0x8B);
    QByteArray badHigh = good;
    badHigh[badHigh.size() - 1] = char(0x00);

    // Three of the four frames are bad, badLow twice, which gives a count of 3 but only one log
    // line.
    ASSERT_TRUE(feedAndSettle({good, badLow, badHigh, badLow}));
    // Used all the same: every reply was announced.
    EXPECT_EQ(m_recorder->tagsBeforeSentinel(),
              (std::vector<Tag>{{2, 16}, {1, 5}, {2, 16}, {1, 5}, {2, 16}, {1, 5}, {2, 16}, {1, 5}}));
    EXPECT_EQ(m_decoder->checksumMismatches(), 3u);
    EXPECT_EQ(m_messages.messages().filter("checksum mismatch").size(), 1)
        << m_messages.messages().join('\n').toStdString();

    // Taking the count starts it again, and the next mismatch is logged again.
    EXPECT_EQ(m_decoder->takeChecksumMismatches(), 3u);
    EXPECT_EQ(m_decoder->checksumMismatches(), 0u);
    m_recorder->announced.clear();
    // After the count was taken, one more bad frame counts 1 and writes a second log line.
    ASSERT_TRUE(feedAndSettle({badHigh}));
    EXPECT_EQ(m_decoder->checksumMismatches(), 1u);
    EXPECT_EQ(m_messages.messages().filter("checksum mismatch").size(), 2);
}

TEST_F(SyncDataDecoderTest, FrameSplitOverThreeChunksIsAnnouncedOnceWhenComplete)
{
    const QByteArray version = fixture("version_reply.hex");
    // Together the first two pieces hold 7 + 30 = 37 bytes of an incomplete frame.
    m_decoder->appendData(version.left(7));
    m_decoder->appendData(version.mid(7, 30));
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_decoder->pendingByteCount() == 37; }, kWaitMs));
    // Delivers anything already queued, so the empty check below would catch a premature
    // announcement.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_recorder->announced.empty());

    ASSERT_TRUE(feedAndSettle({version.mid(37)}));
    EXPECT_EQ(m_recorder->tagsBeforeSentinel(), (std::vector<Tag>{{2, 16}, {1, 5}}));
    // A fragment is the normal case: no line for it unless "Log/traceFrames" asks for one.
    EXPECT_THAT(mainLog(), Not(HasSubstr("incomplete packet")));
}

// The link hands its trace setting to the decoder; only then are fragments noted.
TEST_F(SyncDataDecoderTest, FragmentIsNotedOnlyWhenTheOwnerTurnsTracingOn)
{
    // Tracing starts off in a freshly built decoder.
    EXPECT_FALSE(m_decoder->traceFrames());
    m_decoder->setTraceFrames(true);
    EXPECT_TRUE(m_decoder->traceFrames());
    const QByteArray version = fixture("version_reply.hex");
    ASSERT_TRUE(feedAndSettle({version.left(7), version.mid(7)}));
    EXPECT_EQ(m_recorder->tagsBeforeSentinel(), (std::vector<Tag>{{2, 16}, {1, 5}}));
    EXPECT_THAT(mainLog(), HasSubstr("incomplete packet"));
}

TEST_F(SyncDataDecoderTest, EveryCommandCodeGetsItsTag)
{
    using Info = std::pair<int, int>;
    // Each row feeds one reply with two data bytes and lists the tags it must announce and the
    // output-info changes the ResultModel must signal; rows with no tags announce nothing before
    // the sentinel, including the unknown code 0x12345678.
    const struct
    {
        quint32 cmd;
        bool isWrite;
        std::vector<Tag> tags;
        std::vector<Info> outputInfo;
    } rows[] = {
        {EmbCommand::Handshake, false, {{3, 0}, {1, 1}}, {}},
        {EmbCommand::Version, false, {{2, 16}, {1, 5}}, {}},
        {EmbCommand::FactoryReset, true, {{9, 18}}, {}},
        {EmbCommand::OutputTiming, true, {{9, 11}}, {}},
        {EmbCommand::OutputTiming, false, {{9, 12}}, {}},
        {EmbCommand::TransferState, false, {{9, 19}}, {}},
        {EmbCommand::OutputSetting104, true, {{9, 25}}, {{9, 1}}},
        {EmbCommand::OutputSetting104, false, {{9, 20}}, {}},
        {EmbCommand::OutputSetting103, true, {{9, 24}}, {{9, 1}}},
        {EmbCommand::OutputSetting103, false, {{9, 21}}, {}},
        {EmbCommand::OutputSetting105, true, {{9, 26}}, {{9, 0}}},
        {EmbCommand::OutputSetting105, false, {{9, 27}}, {}},
        {EmbCommand::TransferBlock, true, {{6, 6}}, {}},
        {EmbCommand::TransferStart, true, {}, {}},
        {EmbCommand::DeviceLogLine, false, {}, {}},
        {EmbCommand::HostResourceReport, true, {}, {}},
        {EmbCommand::HostPortStateReport, true, {}, {}},
        {0x12345678, false, {}, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(::testing::Message() << std::hex << "command 0x" << row.cmd << " write " << row.isWrite);
        m_recorder->announced.clear();
        m_recorder->outputInfo.clear();
        ASSERT_TRUE(feedAndSettle({reply(row.cmd, row.isWrite, QByteArrayLiteral("\x01\x02"))}));
        EXPECT_EQ(m_recorder->tagsBeforeSentinel(), row.tags);
        EXPECT_EQ(m_recorder->outputInfo, row.outputInfo);
        for (const Announced &a : m_recorder->announced)
            EXPECT_TRUE(a.type.text.isEmpty());
    }
}

TEST_F(SyncDataDecoderTest, HandshakeReplySetsTheFlagsAndOnlyTheRightIdentifierCounts)
{
    // All three handshake fixtures give the same tags and set the global flag, but only the first
    // counts as an identified handshake.
    const struct
    {
        const char *fixture;
        bool identified;
    } rows[] = {
        {"handshake_reply.hex", true},
        {"handshake_reply_foreign.hex", false},
        {"handshake_reply_short.hex", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.fixture);
        // The flag and the identified state stay set once set, so both are reset before each row.
        DecoderFlags::handshakeReply().store(false);
        m_decoder->clearIdentifiedHandshake();
        m_recorder->announced.clear();
        ASSERT_TRUE(feedAndSettle({fixture(row.fixture)}));
        EXPECT_EQ(m_recorder->tagsBeforeSentinel(), (std::vector<Tag>{{3, 0}, {1, 1}}));
        EXPECT_TRUE(DecoderFlags::handshakeReply().load());
        EXPECT_EQ(m_decoder->identifiedHandshakeSeen(), row.identified);
    }
    m_decoder->clearIdentifiedHandshake();
    EXPECT_FALSE(m_decoder->identifiedHandshakeSeen());

    // A version answer is no handshake reply.
    DecoderFlags::handshakeReply().store(false);
    ASSERT_TRUE(feedAndSettle({fixture("version_reply.hex")}));
    EXPECT_FALSE(DecoderFlags::handshakeReply().load());
    EXPECT_FALSE(m_decoder->identifiedHandshakeSeen());
}

TEST_F(SyncDataDecoderTest, DecodedFrameIsLoggedField)
{
    const QByteArray version = fixture("version_reply.hex");
    ASSERT_TRUE(feedAndSettle({version}));
    const QString hex = QString::fromLatin1(version.toHex().toUpper());
    // The whole frame is logged as upper-case hex after a fixed prefix.
    EXPECT_TRUE(m_messages.messages().contains(QStringLiteral("[decoder] complete data: ") + hex));
    // The command code is logged as eight hex digits, the error code as two, the length in decimal
    // and the data as upper-case hex.
    const QStringList expected = {
        QStringLiteral("unPara.reqCmdCode = 00000001"),
        QStringLiteral("unPara.reqErrCode = 00"),
        QStringLiteral("unPara.len = 19"),
        QStringLiteral("unPara.pData = 0156312E322E3300323032342D30352D313700"),
    };
    for (const QString &line : expected)
        EXPECT_TRUE(m_messages.messages().contains(line)) << line.toStdString();
}

TEST_F(SyncDataDecoderTest, DeviceLogLineLandsInTheMcuLog)
{
    // A decoder takes the logger when it is built: this test's file, then a fresh decoder.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("log/MCU"));
    // The new file must be in place before the decoder is built, and the old decoder is stopped
    // before it is replaced.
    ASSERT_TRUE(DeviceLog::reopen(file));
    m_decoder->stopDecoder();
    m_decoder = std::make_unique<SyncDataDecoder>();
    m_recorder = std::make_unique<Recorder>(*m_decoder);
    ASSERT_TRUE(m_decoder->startDecoder());
    // A second decoder shares the one "MCU" logger instead of failing on the name.
    SyncDataDecoder second;
    // The unstarted second decoder still leaves one logger registered under "MCU", the same one
    // DeviceLog hands out.
    EXPECT_EQ(DeviceLog::logger(), spdlog::get("MCU"));
    EXPECT_EQ(DeviceLog::fileName(), file);

    // The last reply has no data at all and writes nothing.
    ASSERT_TRUE(feedAndSettle({fixture("device_log_line.hex"), fixture("sim_device_log_line.hex"),
                               reply(EmbCommand::DeviceLogLine, false)}));
    // Two lines each end in a newline, so the split gives three parts and the last is empty, which
    // confirms the empty reply wrote nothing.
    QFile log(file);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), 3) << text.toStdString();
    // spdlog's default pattern: "[date time] [MCU] [info] text".
    const QString head = QStringLiteral(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[MCU\] \[info\] )");
    const QString texts[] = {QStringLiteral(R"(fan 2 speed 4200 rpm \{ok\}$)"),
                             QStringLiteral("VK4800 output unit: firmware started$")};
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(QRegularExpression(head + texts[i]).match(QString::fromUtf8(lines[i])).hasMatch())
            << lines[i].toStdString();
    }
    EXPECT_TRUE(lines[2].isEmpty());

    m_decoder->stopDecoder();
    // Points the device log back at the suite folder so later tests do not write into this test's
    // deleted folder.
    EXPECT_TRUE(DeviceLog::reopen(s_logDir->filePath(QStringLiteral("MCU"))));
}

TEST_F(SyncDataDecoderTest, StopJoinsPromptlyAndRestartDecodesAgain)
{
    QElapsedTimer timer;
    timer.start();
    // Five stop and start cycles; each stop must report success and leave the decoder not running.
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(m_decoder->stopDecoder());
        EXPECT_FALSE(m_decoder->isRunning());
        EXPECT_TRUE(m_decoder->startDecoder());
    }
    // A missed wake-up would cost the full one-second idle wait on each stop.
    EXPECT_LT(timer.elapsed(), 2500);

    // Chunks queued while stopped are dropped by the next start.
    m_decoder->stopDecoder();
    // Appended between stop and start, so the only tags expected afterwards are the handshake's.
    m_decoder->appendData(fixture("version_reply.hex"));
    m_decoder->startDecoder();
    ASSERT_TRUE(feedAndSettle({fixture("handshake_reply.hex")}));
    EXPECT_EQ(m_recorder->tagsBeforeSentinel(), (std::vector<Tag>{{3, 0}, {1, 1}}));
}

// Two links feeding whole frames at once: the shared buffer is cut under its lock, so
// every frame of both comes out (and a race would show under the sanitizers).
TEST_F(SyncDataDecoderTest, TwoDecodersShareTheBufferWithoutRacing)
{
    // Built and started here, a second decoder is fed alongside the fixture's own.
    SyncDataDecoder other;
    Recorder otherRecorder(other);
    ASSERT_TRUE(other.startDecoder());
    constexpr int kFrames = 300;
    // Each transfer-block write reply announces the single tag {6, 6}, so 300 frames from each
    // feeder make 600 announcements.
    const QByteArray ack = reply(EmbCommand::TransferBlock, true, QByteArray(64, 'x'));
    // Each thread appends the same 300 frames to its own decoder.
    auto feed = [&ack](SyncDataDecoder *decoder) {
        for (int i = 0; i < kFrames; ++i)
            decoder->appendData(ack);
    };
    std::thread a(feed, m_decoder.get());
    std::thread b(feed, &other);
    a.join();
    b.join();
    // Only the total over both recorders is checked against 600.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return m_recorder->announced.size() + otherRecorder.announced.size() == 2u * kFrames; },
        kWaitMs));
    // Stopped before the pending counts are read; both buffers must be fully consumed.
    other.stopDecoder();
    EXPECT_EQ(m_decoder->pendingByteCount(), 0);
    EXPECT_EQ(other.pendingByteCount(), 0);
}

} // namespace
