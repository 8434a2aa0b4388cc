// kestrel-sim's output card: the settings it answers with at power-up, what writes change,
// the custom-timing byte carried by a data transfer to the settings area, the factory
// reset and a card that refuses every write.
#include "chassissimfixture.h"
#include "support/testpaths.h"

#include <QDir>

#ifdef KESTREL_HAS_SIM

namespace {

using namespace SimTesting;

// 1920x1080 at 60 Hz: totals, actives, syncs, front porches, rate, polarities, tail 0xFF,
// reserved, 148.5 MHz.
const QByteArray kPowerUpTiming = QByteArray::fromHex("00"
                                                      "9808"
                                                      "8007"
                                                      "2c00"
                                                      "5800"
                                                      "6504"
                                                      "3804"
                                                      "0500"
                                                      "0400"
                                                      "7017"
                                                      "0101ff00"
                                                      "023a");
// 1280x720 at 59.94 Hz, negative syncs, 74.18 MHz.
const QByteArray kOtherTiming = QByteArray::fromHex("00"
                                                    "7206"
                                                    "0005"
                                                    "2800"
                                                    "6e00"
                                                    "ee02"
                                                    "d002"
                                                    "0500"
                                                    "0500"
                                                    "6a17"
                                                    "0000ff00"
                                                    "fa1c");

// One zero byte, sent as the payload of every setting read by settingRead.
const QByteArray kReadSelector(1, '\0');

// Builds the TransferStart write. Its 10-byte payload holds the length in bytes 0..3 and the
// target in bytes 4..7, both little-endian, and two zero bytes after them. For example,
// areaSetUp(5, 0x1000) gives 05 00 00 00 00 10 00 00 00 00.
QByteArray areaSetUp(quint32 length, quint32 target)
{
    QByteArray payload(10, '\0');
    for (int i = 0; i < 4; ++i) {
        payload[i] = char((length >> (8 * i)) & 0xFF);
        payload[4 + i] = char((target >> (8 * i)) & 0xFF);
    }
    return buildEmbFrame(true, EmbCommand::TransferStart, payload);
}

// Builds a TransferBlock write whose payload is a 4-byte offset of zero followed by one data byte.
// The custom-timing byte is taken only at offset 0; a block at offset 1 is refused in the
// malformed-write test.
QByteArray areaBlock(char byte)
{
    return buildEmbFrame(true, EmbCommand::TransferBlock, QByteArray(4, '\0') + byte);
}

// Offset 0, length 5: the program's read of the custom-timing byte.
QByteArray areaRead()
{
    // Payload: offset 0 in four little-endian bytes, then length 5 in four.
    return buildEmbFrame(false, EmbCommand::TransferState, QByteArray::fromHex("0000000005000000"));
}

QByteArray settingRead(quint32 command)
{
    return buildEmbFrame(false, command, kReadSelector);
}

// One row per output setting. expectSettings compares a read answer's data, as hex, with powerUp
// or afterWrite; writeAll sends write.
struct Setting
{
    const char *name;
    quint32 command;
    QByteArray write;      // a write payload that changes the setting
    QByteArray powerUp;    // the read answer's data at power-up
    QByteArray afterWrite; // and after the write
};

// The requests go out in table order. In each row, write equals afterWrite, so a written value
// must read back byte for byte.
const Setting kSettings[] = {
    {"timing", EmbCommand::OutputTiming, kOtherTiming, kPowerUpTiming, kOtherTiming},
    {"output mode", EmbCommand::OutputSetting103, QByteArray::fromHex("0200"), QByteArray::fromHex("0202"),
     QByteArray::fromHex("0200")},
    {"interface", EmbCommand::OutputSetting104, QByteArray::fromHex("010104"), QByteArray::fromHex("020002"),
     QByteArray::fromHex("010104")},
    {"split mode", EmbCommand::OutputSetting105, QByteArray::fromHex("0003"), QByteArray::fromHex("0000"),
     QByteArray::fromHex("0003")},
};

class ChassisSimOutputTest : public ChassisSimTest
{
protected:
    // Sends one request and returns its single answer; an empty frame when none came.
    Reply exchange(const QByteArray &request)
    {
        // Each request gets exactly one answer from the simulator, so the next answer on the line
        // belongs to this request.
        send(request);
        const QList<Reply> replies = takeReplies(1, 3000);
        // A second frame in the same read also gives a default Reply. The extra answer is dropped
        // instead of being matched to the next request.
        return replies.size() == 1 ? replies.first() : Reply();
    }

    // Every setting reads back as `expected` (power-up or written values); the custom
    // timing byte as customTiming.
    void expectSettings(bool written, char customTiming, const char *when)
    {
        for (const Setting &s : kSettings) {
            const Reply reply = exchange(settingRead(s.command));
            EXPECT_EQ(reply.cmdCode, s.command) << s.name << ", " << when;
            EXPECT_FALSE(reply.isWrite) << s.name << ", " << when;
            EXPECT_EQ(reply.errCode, 0) << s.name << ", " << when;
            EXPECT_EQ(reply.data.toHex(), (written ? s.afterWrite : s.powerUp).toHex())
                << s.name << ", " << when;
        }
        // Reading the custom-timing byte takes two steps. A TransferStart of length 1 at target
        // 0x1000 opens the settings area, then areaRead asks for its state.
        EXPECT_EQ(exchange(areaSetUp(1, 0x1000)).errCode, 0) << when;
        const Reply area = exchange(areaRead());
        EXPECT_EQ(area.cmdCode, EmbCommand::TransferState) << when;
        // The first 8 bytes echo the read's offset and length, and byte 8 is the custom-timing
        // byte.
        ASSERT_EQ(area.data.size(), 13) << when;
        EXPECT_EQ(area.data.left(8).toHex(), QByteArray("0000000005000000")) << when;
        EXPECT_EQ(area.data.at(8), customTiming) << when;
    }

    // Writes every setting and the custom-timing byte 1; each answer carries errCode.
    void writeAll(quint16 errCode)
    {
        for (const Setting &s : kSettings) {
            const Reply reply = exchange(buildEmbFrame(true, s.command, s.write));
            EXPECT_EQ(reply.cmdCode, s.command) << s.name;
            EXPECT_TRUE(reply.isWrite) << s.name;
            EXPECT_EQ(reply.errCode, errCode) << s.name;
        }
        // Writing the byte takes a set-up of length 5 at 0x1000, then one block at offset 0. The
        // set-up is expected to answer 0 even when the card refuses writes; only the block carries
        // errCode.
        const Reply setUp = exchange(areaSetUp(5, 0x1000));
        EXPECT_EQ(setUp.cmdCode, EmbCommand::TransferStart);
        EXPECT_EQ(setUp.errCode, 0);
        // areaBlock(1) writes the value 1 that the write test later reads back as the
        // custom-timing byte.
        const Reply block = exchange(areaBlock(1));
        EXPECT_EQ(block.cmdCode, EmbCommand::TransferBlock);
        EXPECT_TRUE(block.isWrite);
        EXPECT_EQ(block.errCode, errCode);
        EXPECT_EQ(block.data.toHex(), QByteArray("00000000"));
    }
};

TEST_F(ChassisSimOutputTest, ReadsAnswerThePowerUpSettings)
{
    ASSERT_TRUE(start(kNoStartLine));
    expectSettings(false, 0, "power-up");
}

TEST_F(ChassisSimOutputTest, WritesAreAnsweredAsWritesAndReadBack)
{
    ASSERT_TRUE(start(kNoStartLine));
    writeAll(0);
    // After writeAll(0), every setting reads its afterWrite value and the custom-timing byte reads
    // 1.
    expectSettings(true, 1, "after the writes");
}

TEST_F(ChassisSimOutputTest, FactoryResetRestoresThePowerUpSettings)
{
    ASSERT_TRUE(start(kNoStartLine));
    writeAll(0);
    // The reset payload must be exactly 00 01 00 10. The malformed-write test shows 00 01 00 11
    // refused with code 5.
    const Reply reset =
        exchange(buildEmbFrame(true, EmbCommand::FactoryReset, QByteArray::fromHex("00010010")));
    EXPECT_EQ(reset.cmdCode, EmbCommand::FactoryReset);
    EXPECT_TRUE(reset.isWrite);
    EXPECT_EQ(reset.errCode, 0);
    expectSettings(false, 0, "after the factory reset");
}

TEST_F(ChassisSimOutputTest, WriteErrorOptionRefusesEveryWriteAndKeepsTheSettings)
{
    // --output-write-error 3 makes the card answer each write with error 3. The area set-up still
    // answers 0.
    ASSERT_TRUE(start(kNoStartLine + QStringList{"--output-write-error", "3"}));
    writeAll(3);
    const Reply reset =
        exchange(buildEmbFrame(true, EmbCommand::FactoryReset, QByteArray::fromHex("00010010")));
    // The factory reset is a write too, so it is refused with the same code.
    EXPECT_EQ(reset.errCode, 3);
    // Neither the refused writes nor the refused reset changed anything, so the power-up values
    // and custom byte 0 remain.
    expectSettings(false, 0, "after refused writes");
}

TEST_F(ChassisSimOutputTest, MalformedWritesAreRefusedAndChangeNothing)
{
    ASSERT_TRUE(start(kNoStartLine));
    const struct
    {
        const char *name;
        QByteArray request;
    } cases[] = {
        {"short timing", buildEmbFrame(true, EmbCommand::OutputTiming, kOtherTiming.left(24))},
        {"one-byte mode", buildEmbFrame(true, EmbCommand::OutputSetting103, QByteArray::fromHex("02"))},
        {"wrong reset payload",
         buildEmbFrame(true, EmbCommand::FactoryReset, QByteArray::fromHex("00010011"))},
    };
    for (const auto &c : cases) {
        // Each malformed write is answered with error 5.
        EXPECT_EQ(exchange(c.request).errCode, 5) << c.name;
    }
    // A settings block at an offset other than 0.
    ASSERT_EQ(exchange(areaSetUp(5, 0x1000)).errCode, 0);
    // Payload 01 00 00 00 is offset 1 in little-endian, followed by the data byte 01.
    EXPECT_EQ(
        exchange(buildEmbFrame(true, EmbCommand::TransferBlock, QByteArray::fromHex("0100000001"))).errCode,
        5);
    // None of the refused writes changed a setting or the custom-timing byte.
    expectSettings(false, 0, "after malformed writes");
}

TEST_F(ChassisSimOutputTest, ImageTransfersStillWorkAroundTheSettingsArea)
{
    // --dump-images makes the simulator write each transferred image into the temporary directory.
    ASSERT_TRUE(start(kNoStartLine + QStringList{"--dump-images", m_dir.path()}));
    // The read sequence opens the area without writing it; the image transfer after it
    // must not lose its first block to the area.
    ASSERT_EQ(exchange(areaSetUp(1, 0x1000)).errCode, 0);
    ASSERT_EQ(exchange(areaRead()).data.size(), 13);
    // Length 4 and target 1, instead of the settings area's 0x1000. This transfer is an image, not
    // the settings area.
    QByteArray imageStart(10, '\0');
    imageStart[0] = 4; // length
    imageStart[4] = 1; // target
    const Reply started = exchange(buildEmbFrame(true, EmbCommand::TransferStart, imageStart));
    EXPECT_EQ(started.errCode, 0);
    const Reply block =
        exchange(buildEmbFrame(true, EmbCommand::TransferBlock, QByteArray::fromHex("00000000") + "IMG!"));
    EXPECT_EQ(block.errCode, 0);
    EXPECT_EQ(block.data.toHex(), QByteArray("00000000"));
    // The dump name holds the target (1) and the index (0) of the transfer.
    QFile image(QDir(m_dir.path()).filePath("target1-index0.bin"));
    ASSERT_TRUE(image.open(QIODevice::ReadOnly));
    EXPECT_EQ(image.readAll(), QByteArray("IMG!"));
    // The custom-timing byte is still 0, so the image block did not land in the settings area.
    expectSettings(false, 0, "after the image transfer");
}

} // namespace

#endif // KESTREL_HAS_SIM
