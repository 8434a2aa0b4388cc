#include "systemcomm/syncispdatadecoder.h"

#include "systemcomm/decoderflags.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr int kWaitMs = 5000;

struct Passed
{
    CommonType::ST_CmdType type;
    QByteArray data;
};

// Collects what the decoder passes on, delivered to the test thread through a queued
// connection as the link's relay gets it.
class Recorder : public QObject
{
public:
    explicit Recorder(SyncISPDataDecoder &decoder)
    {
        connect(
            &decoder, &SyncISPDataDecoder::signal_praseData, this,
            [this](CommonType::ST_CmdType type, QByteArray data) {
                passed.push_back({type, data});
            },
            Qt::QueuedConnection);
    }
    std::vector<Passed> passed;
};

class SyncISPDataDecoderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DecoderFlags::bootloaderReply().store(false);
        m_recorder = std::make_unique<Recorder>(m_decoder);
        ASSERT_TRUE(m_decoder.startDecoder());
    }
    void TearDown() override { m_decoder.stopDecoder(); }

    bool waitForCount(size_t count)
    {
        return QTest::qWaitFor([&] { return m_recorder->passed.size() >= count; }, kWaitMs);
    }

    SyncISPDataDecoder m_decoder;
    std::unique_ptr<Recorder> m_recorder;
};

TEST_F(SyncISPDataDecoderTest, ChunksPassOnAndEndMarkersEndTheThread)
{
    const struct
    {
        const char *hex;
        bool ends;
    } rows[] = {
        {"79", false},     // bootloader ACK
        {"1f", false},     // NACK
        {"ffffff", false}, // three 0xFF are not the marker
        {"00ffffff00ff", false},
        {"ffffffff", true}, // four 0xFF
        {"3156ffffffff22", true},
        {"0ffffffff0", false}, // 0F FF FF FF F0: not four whole 0xFF bytes
        {"33564546", true},    // "3VEF"
        {"7933564546", true},
        {"0335645460", false}, // 33564546 only at an odd nibble
        {"3356456B", true},    // "3VEk"
        {"3356456b", true},
        {"03356456B0", false}, // 3356456B only at an odd nibble
        {"335645", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.hex);
        m_decoder.stopDecoder();
        m_recorder->passed.clear();
        DecoderFlags::bootloaderReply().store(false);
        ASSERT_TRUE(m_decoder.startDecoder());

        const QByteArray chunk = QByteArray::fromHex(row.hex);
        m_decoder.appendData(chunk);
        ASSERT_TRUE(waitForCount(1));
        const Passed &first = m_recorder->passed.front();
        EXPECT_EQ(first.type.kind, row.ends ? 13 : 8);
        EXPECT_EQ(first.type.code, 0);
        EXPECT_TRUE(first.type.text.isEmpty());
        EXPECT_EQ(first.data, chunk);
        EXPECT_TRUE(DecoderFlags::bootloaderReply().load());
        if (row.ends) {
            EXPECT_TRUE(m_decoder.waitUntilEnded(kWaitMs)) << "thread did not end";
        } else {
            EXPECT_TRUE(m_decoder.isRunning());
        }
    }
}

TEST_F(SyncISPDataDecoderTest, NothingPassesAfterTheEndMarker)
{
    m_decoder.appendData(QByteArray::fromHex("79"));
    m_decoder.appendData(QByteArray::fromHex("ffffffff"));
    m_decoder.appendData(QByteArray::fromHex("79"));
    ASSERT_TRUE(m_decoder.waitUntilEnded(kWaitMs));
    QCoreApplication::processEvents();
    ASSERT_EQ(m_recorder->passed.size(), 2u);
    EXPECT_EQ(m_recorder->passed[0].type.kind, 8);
    EXPECT_EQ(m_recorder->passed[1].type.kind, 13);

    // The link starts it again on the next open, and it works as before.
    ASSERT_TRUE(m_decoder.startDecoder());
    m_decoder.appendData(QByteArray::fromHex("79"));
    ASSERT_TRUE(waitForCount(3));
    EXPECT_EQ(m_recorder->passed[2].type.kind, 8);
}

TEST_F(SyncISPDataDecoderTest, AnIdentificationInSeveralReadsIsRecognisedOverTheWholeAnswer)
{
    // The capture card's answer, one byte per read as an FT232R may hand it over.
    m_decoder.startReply();
    const QByteArray answer = QByteArray::fromHex("793356454679");
    for (char byte : answer)
        m_decoder.appendData(QByteArray(1, byte));
    ASSERT_TRUE(m_decoder.waitUntilEnded(kWaitMs)) << "thread did not end";
    QCoreApplication::processEvents();
    ASSERT_EQ(m_recorder->passed.size(), 5u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(m_recorder->passed[i].type.kind, 8);
        EXPECT_EQ(m_recorder->passed[i].data, answer.mid(int(i), 1));
    }
    // The identification carries every byte since the request.
    EXPECT_EQ(m_recorder->passed[4].type.kind, 13);
    EXPECT_EQ(m_recorder->passed[4].data.toHex(), QByteArray("7933564546"));
}

TEST_F(SyncISPDataDecoderTest, BytesBeforeTheRequestAreNotPartOfItsAnswer)
{
    const struct
    {
        const char *what;
        std::vector<const char *> before; // chunks before the request
        std::vector<const char *> after;  // chunks after it
        int kind;                         // of the last chunk passed on
    } rows[] = {
        {"pattern cut by the request", {"7933", "56"}, {"4546"}, 8},
        {"four 0xFF cut by the request", {"ffff"}, {"ff", "ff"}, 8},
        {"whole pattern after the request", {"7933"}, {"33", "5645", "6b"}, 13},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        m_decoder.stopDecoder();
        m_recorder->passed.clear();
        ASSERT_TRUE(m_decoder.startDecoder());
        size_t count = 0;
        for (const char *hex : row.before) {
            m_decoder.appendData(QByteArray::fromHex(hex));
            ++count;
        }
        m_decoder.startReply();
        for (const char *hex : row.after) {
            m_decoder.appendData(QByteArray::fromHex(hex));
            ++count;
        }
        ASSERT_TRUE(waitForCount(count));
        EXPECT_EQ(m_recorder->passed.back().type.kind, row.kind);
    }
}

TEST_F(SyncISPDataDecoderTest, EmptyChunkIsSkipped)
{
    m_decoder.appendData(QByteArray());
    m_decoder.appendData(QByteArray::fromHex("79"));
    ASSERT_TRUE(waitForCount(1));
    QCoreApplication::processEvents();
    ASSERT_EQ(m_recorder->passed.size(), 1u);
    EXPECT_EQ(m_recorder->passed[0].data, QByteArray::fromHex("79"));
}

TEST_F(SyncISPDataDecoderTest, StopJoinsPromptly)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(m_decoder.stopDecoder());
        EXPECT_FALSE(m_decoder.isRunning());
        EXPECT_TRUE(m_decoder.startDecoder());
    }
    // A missed wake-up would cost the full one-second idle wait on each stop.
    EXPECT_LT(timer.elapsed(), 2500);
}

} // namespace
