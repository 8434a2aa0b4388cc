/*
 * Tests the EMB frame cutter, which keeps incoming chunks in a caller-owned buffer and cuts out
 * complete frames that start with the head bytes 0xBB 0x55. cutAll drives the cutter the way the
 * decoder does, and the table test compares each cut and the bytes left in the buffer. Other tests
 * read the error log through a spdlog ostream sink and the Qt messages through MessageCapture.
 * Randomised tests check that every cut is well formed and that garbage never piles up in the
 * buffer.
 */
#include "systemcomm/embframecutter.h"

#include "applog/spdlogapplication.h"
#include "support/messagecapture.h"

#include <QFile>
#include <QRandomGenerator>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/hexfixture.h"
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>
#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

QByteArray fixture(const char *name)
{
    // Returns the bytes readHexFixture gives for the named file, which is looked up under
    // systemcomm/data/decoder/.
    return readHexFixture(QStringLiteral("systemcomm/data/decoder/") + QLatin1String(name));
}

// The outcome of one cutter call; the expectations give an empty frame for every Incomplete cut.
struct Cut
{
    EmbFrameCutter::Status status;
    QByteArray frame;
};

// Feeds the chunks as the EMB decoder does: after a frame with bytes left over, the
// cutter is called again with an empty chunk until it says it has no more.
std::vector<Cut> cutAll(EmbFrameCutter &cutter, const std::vector<QByteArray> &chunks)
{
    std::vector<Cut> cuts;
    for (const QByteArray &chunk : chunks) {
        EmbFrameCutter::Result result = cutter.getCompletePacket(chunk);
        cuts.push_back({result.status, result.frame});
        // An empty chunk adds no bytes, so each extra call works only on what the cutter kept. The
        // loop ends once the status is Complete or Incomplete.
        while (result.status == EmbFrameCutter::CompleteWithRest) {
            result = cutter.getCompletePacket(QByteArray());
            cuts.push_back({result.status, result.frame});
        }
    }
    return cuts;
}

// Every test sees the main log (error lines) and the Qt messages (hex dumps, warnings).
class EmbFrameCutterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The pattern "[%l] %v" produces the "[error] ..." lines that the log tests match.
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(m_mainLog);
        sink->set_pattern("[%l] %v");
        ASSERT_TRUE(LG::SpdlogApplication::instance().appendSink(sink));
        ASSERT_TRUE(LG::SpdlogApplication::instance().setupLogger());
    }
    // spdlog's ostream sink writes through a reference to m_mainLog, so the logger is shut down
    // here, before the fixture and that stream are destroyed.
    void TearDown() override { LG::SpdlogApplication::instance().shutdownLogger(); }

    std::string mainLog()
    {
        // Flushes first so that lines still held by the logger reach the stream before it is read.
        LG::SpdlogApplication::instance().flush();
        return m_mainLog.str();
    }

    MessageCapture m_messages;
    std::ostringstream m_mainLog;
    // The buffer the cutter works on in the single-cutter tests; leftover bytes stay in it from
    // one call to the next.
    QByteArray m_buffer;
};

TEST_F(EmbFrameCutterTest, CutsRecordedStreams)
{
    using S = EmbFrameCutter::Status;
    const QByteArray version = fixture("version_reply.hex");
    const QByteArray handshake = fixture("handshake_reply.hex");
    const QByteArray two = fixture("two_frames_one_chunk.hex");
    // two_frames_one_chunk starts with the version reply, so the bytes after version.size() are
    // the second frame.
    const QByteArray ack = two.mid(version.size());
    // Pins the fixture lengths: 51 for version, 37 for handshake and 36 for ack. For example, the
    // split case feeds 5, 20 and 26 bytes of the 51.
    ASSERT_EQ(version.size(), 51);
    ASSERT_EQ(handshake.size(), 37);
    ASSERT_EQ(ack.size(), 36);

    // Each case lists the chunks, one expected cut per call (including cutAll's drain calls) and
    // the bytes the buffer must hold at the end. For example, "frame and the start of the next"
    // leaves ack's first 12 bytes waiting. In "a last 0xBB", the trailing 0xBB is kept and
    // version.mid(1) completes it.
    const struct
    {
        const char *name;
        std::vector<QByteArray> chunks;
        std::vector<Cut> cuts;
        QByteArray rest;
    } cases[] = {
        {"whole frame", {version}, {{S::Complete, version}}, {}},
        {"split over three chunks",
         {version.left(5), version.mid(5, 20), version.mid(25)},
         {{S::Incomplete, {}}, {S::Incomplete, {}}, {S::Complete, version}},
         {}},
        {"two frames in one chunk", {two}, {{S::CompleteWithRest, version}, {S::Complete, ack}}, {}},
        {"frame and the start of the next",
         {version + ack.left(12)},
         {{S::CompleteWithRest, version}, {S::Incomplete, {}}},
         ack.left(12)},
        {"garbage before a head keeps the frame",
         {fixture("garbage_then_frame.hex")},
         {{S::Complete, version}},
         {}},
        {"simulator noise before a head",
         {fixture("sim_garbage_handshake.hex")},
         {{S::Complete, handshake}},
         {}},
        {"wrapping length field FFF8",
         {fixture("length_fff8_then_frame.hex")},
         {{S::Complete, handshake}},
         {}},
        {"length field below a bare frame",
         {fixture("short_length_then_frame.hex")},
         {{S::Complete, handshake}},
         {}},
        {"length field beyond the largest frame",
         {fixture("oversized_length_then_frame.hex")},
         {{S::Complete, handshake}},
         {}},
        {"fewer than ten bytes wait, head or not",
         {QByteArray::fromHex("0011BB55")},
         {{S::Incomplete, {}}},
         QByteArray::fromHex("0011BB55")},
        {"a last 0xBB may start the next head",
         {QByteArray::fromHex("00112233445566778899BB"), version.mid(1)},
         {{S::Incomplete, {}}, {S::Complete, version}},
         {}},
        {"garbage after a frame is dropped on the next look",
         {version + QByteArray::fromHex("01020304050607080910")},
         {{S::CompleteWithRest, version}, {S::Incomplete, {}}},
         {}},
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray buffer;
        // A fresh buffer and cutter per case, so that no leftover bytes cross from one case into
        // the next.
        EmbFrameCutter cutter(buffer);
        const std::vector<Cut> cuts = cutAll(cutter, c.chunks);
        ASSERT_EQ(cuts.size(), c.cuts.size());
        for (size_t i = 0; i < cuts.size(); ++i) {
            EXPECT_EQ(cuts[i].status, c.cuts[i].status) << "cut " << i;
            // Frames are compared as hex so that a failure prints readable bytes.
            EXPECT_EQ(cuts[i].frame.toHex(), c.cuts[i].frame.toHex()) << "cut " << i;
        }
        // The leftover bytes are what a later chunk would be appended to.
        EXPECT_EQ(buffer.toHex(), c.rest.toHex());
    }
}

TEST_F(EmbFrameCutterTest, WrongHeadLogsItsFirstBytesAndTheLocation)
{
    EmbFrameCutter cutter(m_buffer);
    const EmbFrameCutter::Result result = cutter.getCompletePacket(fixture("garbage_then_frame.hex"));
    EXPECT_EQ(result.status, EmbFrameCutter::Complete);
    const std::string log = mainLog();
    // The match stops at '#', so the rest of that log line is not pinned. The numbers 0 and 19 are
    // the ones expected for this fixture.
    EXPECT_THAT(log, HasSubstr("[error] part[0] != 0xBB || part[1] != 0x55, 0, 19 \n "
                               "//embframecutter.cpp:getCompletePacket()#"));
}

TEST_F(EmbFrameCutterTest, WrappingLengthIsReportedAndResynchronised)
{
    EmbFrameCutter cutter(m_buffer);
    EXPECT_EQ(cutter.getCompletePacket(fixture("length_fff8_then_frame.hex")).status,
              EmbFrameCutter::Complete);
    // The 0xFFF8 length field is expected to be reported exactly once.
    EXPECT_EQ(
        m_messages.startingWith(QStringLiteral("[decoder] frame length field 65528 gives 2 bytes")).size(),
        1);
    // After the false head's two bytes are gone, the rest before the real head is garbage.
    EXPECT_THAT(mainLog(), HasSubstr("part[0] != 0xBB || part[1] != 0x55, 0, 0"));
}

TEST_F(EmbFrameCutterTest, TracesChunksBufferShortfallAndRest)
{
    const QByteArray two = fixture("two_frames_one_chunk.hex");
    const QByteArray version = fixture("version_reply.hex");
    EmbFrameCutter cutter(m_buffer);

    // Twelve bytes of a 51-byte frame: the chunk is dumped as partPacket, and the shortfall is
    // reported as buffered size against frame length ("12 51").
    cutter.getCompletePacket(two.left(12));
    EXPECT_EQ(m_messages.startingWith(QStringLiteral("[decoder] partPacket: ")),
              QStringList{"[decoder] partPacket: " + QString::fromLatin1(two.left(12).toHex().toUpper())});
    EXPECT_EQ(m_messages.startingWith(QStringLiteral("part.size() < len")),
              QStringList{"part.size() < len 12 51"});

    m_messages.clear();
    // The rest completes the first frame. The part dump shows all buffered bytes, and Redundant
    // shows the 36 bytes left after the first frame.
    cutter.getCompletePacket(two.mid(12));
    EXPECT_EQ(m_messages.startingWith(QStringLiteral("[decoder] part: ")),
              QStringList{"[decoder] part: " + QString::fromLatin1(two.toHex().toUpper())});
    EXPECT_EQ(m_messages.startingWith(QStringLiteral("[decoder] Redundant: ")),
              QStringList{"[decoder] Redundant: " +
                          QString::fromLatin1(two.mid(version.size()).toHex().toUpper())});

    m_messages.clear();
    // With tracing off, the drain call still cuts the second frame but emits no Qt message at all.
    cutter.setTraceEnabled(false);
    EXPECT_EQ(cutter.getCompletePacket(QByteArray()).status, EmbFrameCutter::Complete);
    EXPECT_TRUE(m_messages.messages().isEmpty());
}

// Random bytes with false heads sprinkled in (some with believable lengths): whatever
// comes out is a well-formed cut, and the buffer never keeps more than the longest
// frame once the cutter has nothing more to give.
TEST_F(EmbFrameCutterTest, BufferStaysBoundedUnderGarbage)
{
    // A fixed seed makes every run, and so every failure, see the same bytes.
    QRandomGenerator random(20240517);
    EmbFrameCutter cutter(m_buffer);
    cutter.setTraceEnabled(false);
    constexpr int kChunk = 1500;
    int frames = 0;
    for (int round = 0; round < 600; ++round) {
        QByteArray chunk(kChunk, '\0');
        for (char &byte : chunk)
            byte = char(random.bounded(256));
        for (int heads = 0; heads < 3; ++heads) {
            // Keeping at below kChunk - 10 keeps at + 9 inside the chunk. Each false head gets a
            // random 16-bit length, low byte at offset 8 and high byte at offset 9, so some
            // lengths look believable.
            const int at = random.bounded(kChunk - 10);
            chunk[at] = char(0xBB);
            chunk[at + 1] = char(0x55);
            const quint16 field = quint16(random.bounded(0x10000));
            chunk[at + 8] = char(field & 0xFF);
            chunk[at + 9] = char(field >> 8);
        }
        // In one round the buffer may grow by no more than the chunk just fed.
        const int before = m_buffer.size();
        for (const Cut &cut : cutAll(cutter, {chunk})) {
            if (cut.status == EmbFrameCutter::Incomplete)
                continue;
            ++frames;
            // Every cut, true or false, must lie within the frame size limits and begin with the
            // two head bytes.
            ASSERT_GE(cut.frame.size(), EmbFrameCutter::kShortestFrame);
            ASSERT_LE(cut.frame.size(), EmbFrameCutter::kLongestFrame);
            ASSERT_EQ(quint8(cut.frame.at(0)), 0xBB);
            ASSERT_EQ(quint8(cut.frame.at(1)), 0x55);
        }
        ASSERT_LE(m_buffer.size(), before + kChunk);
        // After draining, less than one longest frame may remain, so garbage cannot build up over
        // the 600 rounds.
        ASSERT_LT(m_buffer.size(), EmbFrameCutter::kLongestFrame) << "round " << round;
    }
    EXPECT_GT(frames, 0); // the believable false heads did get cut
}

// Noise without a single 0xBB never piles up, and the reply after it is not lost.
TEST_F(EmbFrameCutterTest, NoiseWithoutHeadsIsDroppedAndTheNextFrameSurvives)
{
    EmbFrameCutter cutter(m_buffer);
    cutter.setTraceEnabled(false);
    QRandomGenerator random(7);
    for (int round = 0; round < 200; ++round) {
        QByteArray chunk(700, '\0');
        for (char &byte : chunk)
            byte = char(random.bounded(0xBB));
        EXPECT_EQ(cutter.getCompletePacket(chunk).status, EmbFrameCutter::Incomplete);
        // At most nine bytes are kept, matching the rule that fewer than ten bytes wait.
        ASSERT_LT(m_buffer.size(), 10);
    }
    const QByteArray version = fixture("version_reply.hex");
    // The two stray bytes ahead of the head are dropped, and the frame comes out whole in the same
    // call.
    const EmbFrameCutter::Result result = cutter.getCompletePacket(QByteArray::fromHex("0102") + version);
    EXPECT_EQ(result.status, EmbFrameCutter::Complete);
    EXPECT_EQ(result.frame.toHex(), version.toHex());
}

} // namespace
