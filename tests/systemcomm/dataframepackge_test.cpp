#include "systemcomm/dataframepackge.h"
#include "systemcomm/embframe.h"
#include "systemcomm/embframelayout.h"

#include <QFile>
#include <QMetaType>
#include <QVariant>
#include <gtest/gtest.h>

#include "support/hexfixture.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

// The packer is one instance for the whole test executable, so no test here may
// assume a sequence number: each reads back the number its own frame got.

namespace {

using namespace EmbFrame;

DataframePackge &packer()
{
    return DataframePackge::getInstance();
}

quint8 byteAt(const QByteArray &frame, int offset)
{
    return quint8(frame.at(offset));
}

quint32 le(const QByteArray &frame, int offset, int count)
{
    quint32 value = 0;
    for (int i = 0; i < count; ++i) {
        value |= quint32(byteAt(frame, offset + i)) << (8 * i);
    }
    return value;
}

quint16 sumBeforeChecksum(const QByteArray &frame)
{
    quint32 sum = 0;
    for (int i = 0; i < frame.size() - kChecksumLength; ++i) {
        sum += byteAt(frame, i);
    }
    return quint16(sum);
}

quint16 storedChecksum(const QByteArray &frame)
{
    return quint16(le(frame, frame.size() - kChecksumLength, kChecksumLength));
}

QByteArray loadFixture(const char *name)
{
    return readHexFixture(QStringLiteral("systemcomm/data/") + QLatin1String(name));
}

// A reply frame built in the test, for sizes no fixture file should carry.
QByteArray makeReply(quint32 cmd, const QByteArray &data, quint16 errCode = 0, bool isWrite = false)
{
    QByteArray frame(kOffsetData, '\0');
    frame[kOffsetHead0] = char(kReplyHead0);
    frame[kOffsetHead1] = char(kReplyHead1);
    frame[kOffsetFrameType] = char(kFrameTypeBody);
    frame[kOffsetRequestHead] = char(isWrite ? 0x61 : 0x41);
    frame[kOffsetHeadReserved] = char(kHeadReservedValue);
    for (int i = 0; i < 4; ++i) {
        frame[kOffsetCmdCode + i] = char(cmd >> (8 * i));
    }
    frame[kOffsetErrCode] = char(errCode);
    frame[kOffsetErrCode + 1] = char(errCode >> 8);
    frame[kOffsetDataLength] = char(data.size());
    frame[kOffsetDataLength + 1] = char(data.size() >> 8);
    frame += data;
    frame += QByteArray(kChecksumLength, '\0');
    const int lengthField = frame.size() - kLengthFieldBias;
    frame[kOffsetFrameLength] = char(lengthField);
    frame[kOffsetFrameLength + 1] = char(lengthField >> 8);
    const quint16 sum = sumBeforeChecksum(frame);
    frame[frame.size() - 2] = char(sum);
    frame[frame.size() - 1] = char(sum >> 8);
    return frame;
}

bool unpack(const QByteArray &frame)
{
    return packer().unpackPackageData(reinterpret_cast<const quint8 *>(frame.constData()),
                                      quint16(frame.size()));
}

UnPackgePara stored()
{
    UnPackgePara para;
    packer().getUnpackageData(para);
    return para;
}

QByteArray dataOf(const UnPackgePara &para)
{
    return QByteArray(reinterpret_cast<const char *>(para.pData.data()), para.len);
}

// Gives every test a stored result it can recognise, so "unchanged" means something.
const QByteArray &baselineReply()
{
    static const QByteArray frame = makeReply(0xCAFEF00D, QByteArray("baseline"), 0x0BAD, true);
    return frame;
}

void expectBaselineStored()
{
    const UnPackgePara para = stored();
    EXPECT_EQ(para.reqCmdCode, 0xCAFEF00Du);
    EXPECT_EQ(para.reqErrCode, 0x0BADu);
    EXPECT_TRUE(para.bodyHead.isWrite);
    EXPECT_EQ(dataOf(para), QByteArray("baseline"));
}

// Collects Qt messages while alive.
class MessageCapture
{
public:
    struct Message
    {
        QtMsgType type;
        QString text;
    };

    MessageCapture()
    {
        messages().clear();
        m_previous = qInstallMessageHandler(&MessageCapture::handle);
    }
    ~MessageCapture() { qInstallMessageHandler(m_previous); }

    static std::vector<Message> &messages()
    {
        static std::vector<Message> list;
        return list;
    }

    bool contains(QtMsgType type, const QString &text) const
    {
        for (const Message &m : messages()) {
            if (m.type == type && m.text == text) {
                return true;
            }
        }
        return false;
    }

    bool anyOfType(QtMsgType type) const
    {
        for (const Message &m : messages()) {
            if (m.type == type) {
                return true;
            }
        }
        return false;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        messages().push_back({type, text});
    }

    QtMessageHandler m_previous = nullptr;
};

// Checks everything a well-formed request frame must satisfy.
void expectWellFormedRequest(const QByteArray &frame, quint32 cmd, bool isWrite, const QByteArray &payload)
{
    ASSERT_EQ(frame.size(), kTemplateLength + payload.size());
    EXPECT_EQ(byteAt(frame, kOffsetHead0), kRequestHead0);
    EXPECT_EQ(byteAt(frame, kOffsetHead1), kRequestHead1);
    EXPECT_EQ(byteAt(frame, kOffsetFrameType), kFrameTypeBody);
    EXPECT_EQ(le(frame, kOffsetFrameLength, 2), quint32(frame.size() - kLengthFieldBias));
    EXPECT_EQ(byteAt(frame, kOffsetRequestHead), isWrite ? 0x61 : 0x41);
    EXPECT_EQ(byteAt(frame, kOffsetHeadReserved), 1);
    EXPECT_EQ(le(frame, kOffsetCmdCode, 4), cmd);
    EXPECT_EQ(le(frame, kOffsetErrCode, 2), 0u);
    EXPECT_EQ(le(frame, kOffsetDataLength, 2), quint32(payload.size()));
    EXPECT_EQ(frame.mid(kOffsetData, payload.size()), payload);
    EXPECT_NE(le(frame, kOffsetSequence, 2), kSequenceWrap);
    EXPECT_EQ(storedChecksum(frame), sumBeforeChecksum(frame));
}

// The handshake frame the program sends first after start (sequence 0).
const QByteArray kFirstHandshake =
    QByteArray::fromHex("55BB0000000100001700410100000000000000000000000000000000010000"
                        "6B01");

// ---------------------------------------------------------------------------
// Packing

TEST(DataframePackgeDeathTest, FirstHandshakeOfAFreshProcessIsTheDocumentedFrame)
{
    // A re-executed child starts with a packer nobody has used, so this is the
    // real first frame of a process, sequence 0 included.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const QByteArray frame = buildEmbFrame(false, 0, QByteArray(1, '\0'));
            const bool firstSeq = packer().getSeqNumber() == 0u;
            std::exit(frame == kFirstHandshake && firstSeq ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(DataframePackgeTest, HandshakeMatchesTheFirstFrameUpToItsSequence)
{
    ASSERT_EQ(kFirstHandshake.size(), 33);
    const QByteArray frame = buildEmbFrame(false, 0, QByteArray(1, '\0'));
    const quint32 seq = packer().getSeqNumber();
    ASSERT_LT(seq, kSequenceWrap);

    // Only the sequence bytes differ; the checksum moves by exactly their sum.
    QByteArray expected = kFirstHandshake;
    expected[6] = char(seq & 0xFF);
    expected[7] = char(seq >> 8);
    const quint16 sum = quint16(0x016B + (seq & 0xFF) + (seq >> 8));
    expected[31] = char(sum & 0xFF);
    expected[32] = char(sum >> 8);
    EXPECT_EQ(frame.toHex(' '), expected.toHex(' '));
}

struct RequestCase
{
    const char *name;
    bool isWrite;
    quint32 cmd;
    int payloadSize;
    int frameSize;
    quint32 lengthField;
};

TEST(DataframePackgeTest, RequestFramesCarryTheirPayload)
{
    const RequestCase cases[] = {
        {"empty read", false, 0x00000001, 0, 32, 22},
        {"one byte read", false, 0x00000000, 1, 33, 23},
        {"small write", true, 0x01000104, 5, 37, 27},
        {"upgrade block", true, 0x02000400, 2052, 2084, 2074},
        {"largest payload", true, 0x02000400, kMaxPayload, kFrameCapacity, kFrameCapacity - 10},
    };
    for (const RequestCase &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray payload(c.payloadSize, '\0');
        for (int i = 0; i < payload.size(); ++i) {
            payload[i] = char(i * 7 + 3);
        }
        MessageCapture capture;
        const QByteArray frame = buildEmbFrame(c.isWrite, c.cmd, payload);
        EXPECT_EQ(frame.size(), c.frameSize);
        EXPECT_EQ(le(frame, kOffsetFrameLength, 2), c.lengthField);
        expectWellFormedRequest(frame, c.cmd, c.isWrite, payload);
        EXPECT_FALSE(capture.anyOfType(QtCriticalMsg));
    }
}

struct OversizeCase
{
    const char *name;
    int payloadSize;
    const char *message;
};

TEST(DataframePackgeTest, OversizedPayloadIsRefusedAndTheFrameGoesOutEmpty)
{
    const OversizeCase cases[] = {
        {"one byte too many", kMaxPayload + 1, "========== data buffer out of range, len = 8161"},
        // Beyond 16 bits the length must not wrap into a small, wrong one.
        {"beyond 16 bits", 70000, "========== data buffer out of range, len = 65535"},
    };
    for (const OversizeCase &c : cases) {
        SCOPED_TRACE(c.name);
        MessageCapture capture;
        const QByteArray frame = buildEmbFrame(true, 0x02000400, QByteArray(c.payloadSize, 'x'));
        EXPECT_TRUE(capture.contains(QtCriticalMsg, QString::fromLatin1(c.message)));
        expectWellFormedRequest(frame, 0x02000400, true, QByteArray());
    }
}

TEST(DataframePackgeTest, LengthBeyondThePayloadBytesIsNotReadPastThem)
{
    PackgePara para;
    para.reqCmdCode = 0x01000300;
    para.pData = QByteArray("abcd");
    para.len = 10;
    MessageCapture capture;
    const QByteArray frame = packer().setPackgePara(para, false);
    EXPECT_TRUE(capture.anyOfType(QtWarningMsg));
    expectWellFormedRequest(frame, 0x01000300, false, QByteArray());
}

TEST(DataframePackgeTest, ShorterLengthSendsOnlyThatManyBytes)
{
    PackgePara para;
    para.reqCmdCode = 0x01000300;
    para.pData = QByteArray("abcdef");
    para.len = 3;
    expectWellFormedRequest(packer().setPackgePara(para, false), 0x01000300, false, QByteArray("abc"));
}

struct HeadCase
{
    const char *name;
    FrameBodyHead head;
    quint8 flags;
};

FrameBodyHead head(bool a, bool b, bool write, bool c, quint8 type)
{
    FrameBodyHead h;
    h.flagA = a;
    h.flagB = b;
    h.isWrite = write;
    h.flagC = c;
    h.headType = type;
    return h;
}

TEST(DataframePackgeTest, RequestHeadFlagsFollowTheHeadFields)
{
    const HeadCase cases[] = {
        {"default read", FrameBodyHead{}, 0x41},
        {"write", head(false, true, true, false, 1), 0x61},
        {"everything set", head(true, true, true, true, 0x0F), 0xFF},
        {"nothing set", head(false, false, false, false, 0), 0x00},
        {"flag A and C", head(true, false, false, true, 0x05), 0x95},
        {"only the low four type bits", head(false, true, false, false, 0xF2), 0x42},
    };
    for (const HeadCase &c : cases) {
        SCOPED_TRACE(c.name);
        PackgePara para;
        para.bodyHead = c.head;
        const QByteArray frame = packer().setPackgePara(para, false);
        EXPECT_EQ(byteAt(frame, kOffsetRequestHead), c.flags);
        EXPECT_EQ(storedChecksum(frame), sumBeforeChecksum(frame));
    }
}

TEST(DataframePackgeTest, HeaderFieldsAreWrittenLittleEndian)
{
    PackgePara para;
    para.version = 0x12;
    para.priority = 0x34;
    para.frameType = 0x02;
    para.bodyHead.headWord = 0xA1B2;
    para.bodyHead.headExtra = 0x0102030405060708ULL;
    para.reqCmdCode = 0xE0000010;
    para.reqErrCode = 0x7777; // never sent: requests carry error code 0
    const QByteArray frame = packer().setPackgePara(para, false);
    EXPECT_EQ(frame.left(kOffsetSequence).toHex(), QByteArray("55bb12340002"));
    EXPECT_EQ(frame.mid(kOffsetRequestHead, 12).toHex(), QByteArray("4101b2a10807060504030201"));
    EXPECT_EQ(frame.mid(kOffsetCmdCode, 8).toHex(), QByteArray("100000e000000000"));
}

TEST(DataframePackgeTest, RawBodyFollowsTheRequestHeadDirectly)
{
    // The caller's bytes already hold command code, error code, data length and data.
    const QByteArray body = QByteArray::fromHex("0001030100000300aabbcc");
    PackgePara para;
    para.bodyHead.isWrite = true;
    para.reqCmdCode = 0xDEADBEEF; // ignored in raw mode
    para.pData = body;
    para.len = quint16(body.size());
    const QByteArray frame = packer().setPackgePara(para, true);

    ASSERT_EQ(frame.size(), kTemplateLength - kCmdHeaderLength + body.size());
    EXPECT_EQ(le(frame, kOffsetFrameLength, 2), quint32(frame.size() - 10));
    EXPECT_EQ(byteAt(frame, kOffsetRequestHead), 0x61);
    EXPECT_EQ(frame.mid(kOffsetCmdCode, body.size()), body);
    EXPECT_EQ(storedChecksum(frame), sumBeforeChecksum(frame));
}

TEST(DataframePackgeTest, NullUserDataIsReportedAndNothingCopied)
{
    DataframePackge &p = packer();
    MessageCapture capture;
    p.startPackagePack();
    p.setPackageFrameRequestHead(PackgePara{});
    p.setPackageCmdCode(0x00000005);
    p.addUserData(nullptr, 4, false);
    p.finishPackagePack();
    EXPECT_TRUE(capture.contains(QtCriticalMsg, QStringLiteral("========== user data is nullptr")));

    QByteArray frame(kFrameCapacity, '\0');
    quint16 length = 0;
    p.getPackageData(reinterpret_cast<quint8 *>(frame.data()), &length);
    frame.truncate(length);
    expectWellFormedRequest(frame, 0x00000005, false, QByteArray());

    quint16 untouched = 1234;
    p.getPackageData(nullptr, &untouched);
    EXPECT_EQ(untouched, 1234);
}

TEST(DataframePackgeTest, SequenceNumbersCountUpAndMatchGetSeqNumber)
{
    quint32 previous = 0;
    for (int i = 0; i < 5; ++i) {
        const QByteArray frame = buildEmbFrame(false, 1, QByteArray());
        const quint32 seq = le(frame, kOffsetSequence, 2);
        const quint32 reported = packer().getSeqNumber();
        // Right after a wrap the counter sits at 0 and reports 0xFFFFFFFF.
        EXPECT_TRUE(reported == seq || (seq == kSequenceWrap - 1 && reported == 0xFFFFFFFFu));
        if (i > 0) {
            EXPECT_EQ(seq, previous == kSequenceWrap - 1 ? 0u : previous + 1);
        }
        previous = seq;
    }
}

TEST(DataframePackgeTest, SequenceWrapsAfter65535FramesAndNeverUsesFFFF)
{
    const PackgePara para; // empty payload keeps this quick
    const quint32 start = le(packer().setPackgePara(para, false), kOffsetSequence, 2);
    quint32 expected = start;
    bool sawLast = false;
    // One full cycle brings the number back to where it started.
    for (quint32 n = 0; n < kSequenceWrap; ++n) {
        const QByteArray frame = packer().setPackgePara(para, false);
        const quint32 seq = le(frame, kOffsetSequence, 2);
        expected = expected + 1 == kSequenceWrap ? 0 : expected + 1;
        ASSERT_EQ(seq, expected) << "frame " << n;
        if (seq == kSequenceWrap - 1) {
            sawLast = true;
            EXPECT_EQ(packer().getSeqNumber(), 0xFFFFFFFFu);
        }
    }
    EXPECT_TRUE(sawLast);
    EXPECT_EQ(expected, start);
}

TEST(DataframePackgeTest, WithoutCommandHeaderNoDataIsAddedAndRepliesAreNotRead)
{
    struct Restore
    {
        ~Restore() { packer().initPackageBase(true, true); }
    } restore;
    DataframePackge &p = packer();
    ASSERT_TRUE(unpack(baselineReply()));

    p.initPackageBase(true, false);
    const QByteArray frame = buildEmbFrame(true, 0x01000104, QByteArray("data"));
    ASSERT_EQ(frame.size(), kBaseHeaderLength + kRequestHeadLength + kChecksumLength);
    EXPECT_EQ(le(frame, kOffsetFrameLength, 2), quint32(frame.size() - 10));
    EXPECT_EQ(storedChecksum(frame), sumBeforeChecksum(frame));
    EXPECT_TRUE(unpack(loadFixture("handshake_reply.hex")));
    expectBaselineStored();

    // Building the template again does not stack a second header.
    p.initPackageBase(true, true);
    p.initPackageBase(true, true);
    expectWellFormedRequest(buildEmbFrame(false, 0, QByteArray(1, '\0')), 0, false, QByteArray(1, '\0'));
}

// ---------------------------------------------------------------------------
// Unpacking

struct ReplyCase
{
    const char *fixture;
    bool accepted;
    bool read; // false: the stored result must stay as it was
    quint32 cmd;
    quint16 err;
    bool isWrite;
    QByteArray data;
};

TEST(DataframePackgeTest, RecordedRepliesAreUnpackedOrLeftAlone)
{
    const ReplyCase cases[] = {
        {"handshake_reply.hex", true, true, 0x00000000, 0, false, QByteArray::fromHex("005453454B")},
        {"outset_write_ack.hex", true, true, 0x01000104, 0, true, QByteArray::fromHex("0100")},
        {"version_reply_error.hex", true, true, 0x00000001, 0x0102, false, QByteArray("VK4800 V1.2", 12)},
        // The checksum is never verified: the length field delimits a reply.
        {"bad_checksum_reply.hex", true, true, 0x02000401, 0, false, QByteArray::fromHex("03")},
        {"non_body_reply.hex", true, false, 0, 0, false, {}},
        {"short_reply.hex", true, false, 0, 0, false, {}},
        {"wrong_head_reply.hex", false, false, 0, 0, false, {}},
        {"overlong_length_reply.hex", false, false, 0, 0, false, {}},
        // The data may not reach into the checksum bytes.
        {"length_into_checksum_reply.hex", false, false, 0, 0, false, {}},
    };
    for (const ReplyCase &c : cases) {
        SCOPED_TRACE(c.fixture);
        const QByteArray frame = loadFixture(c.fixture);
        ASSERT_FALSE(frame.isEmpty());
        ASSERT_TRUE(unpack(baselineReply()));
        EXPECT_EQ(unpack(frame), c.accepted);
        if (!c.read) {
            expectBaselineStored();
            continue;
        }
        const UnPackgePara para = stored();
        EXPECT_EQ(para.reqCmdCode, c.cmd);
        EXPECT_EQ(para.reqErrCode, c.err);
        EXPECT_EQ(para.bodyHead.isWrite, c.isWrite);
        EXPECT_EQ(dataOf(para).toHex(), c.data.toHex());
        EXPECT_EQ(packer().getUnpackCmdCode(), c.cmd);
        EXPECT_EQ(packer().getUnpackErrCode(), c.err);
    }
}

TEST(DataframePackgeTest, HeadOnlyRepliesAreAcceptedWithoutBeingRead)
{
    const QByteArray full = loadFixture("handshake_reply.hex");
    ASSERT_TRUE(unpack(baselineReply()));
    for (int length = kMinFrameLength; length < kMinBodyFrameLength; ++length) {
        SCOPED_TRACE(length);
        EXPECT_TRUE(unpack(full.left(length)));
    }
    for (int length = 0; length < kMinFrameLength; ++length) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(unpack(full.left(length)));
    }
    EXPECT_FALSE(packer().unpackPackageData(nullptr, 40));
    QByteArray wrongSecond = full;
    wrongSecond[1] = char(0x54);
    EXPECT_FALSE(unpack(wrongSecond));
    expectBaselineStored();
}

TEST(DataframePackgeTest, DataLengthBeyondTheFrameOrTheDataAreaIsRefused)
{
    // Beyond the bytes the frame holds.
    QByteArray cut = makeReply(0x01000300, QByteArray(100, 'a'));
    cut.truncate(kOffsetData + 99);
    // Beyond the data area, though every promised byte is present.
    const QByteArray huge = makeReply(0x02000400, QByteArray(kMaxData + 1, 'b'));

    // Every data byte present, but the length also covers one or both checksum bytes.
    QByteArray intoChecksum1 = makeReply(0x01000300, QByteArray(10, 'c'));
    intoChecksum1[kOffsetDataLength] = char(11);
    QByteArray intoChecksum2 = makeReply(0x01000300, QByteArray(10, 'c'));
    intoChecksum2[kOffsetDataLength] = char(12);

    for (const QByteArray &frame : {cut, huge, intoChecksum1, intoChecksum2}) {
        ASSERT_TRUE(unpack(baselineReply()));
        MessageCapture capture;
        EXPECT_FALSE(unpack(frame));
        EXPECT_TRUE(capture.anyOfType(QtWarningMsg));
        expectBaselineStored();
    }

    // The data area itself is usable to its last byte.
    QByteArray full(kMaxData, '\0');
    for (int i = 0; i < full.size(); ++i) {
        full[i] = char(i ^ (i >> 8));
    }
    ASSERT_TRUE(unpack(makeReply(0x02000400, full)));
    EXPECT_EQ(dataOf(stored()), full);
}

TEST(DataframePackgeTest, ReplyChecksumIsTheSumOfTheBytesBeforeIt)
{
    const struct
    {
        const char *what;
        QByteArray frame;
        bool matches;
    } rows[] = {
        {"recorded handshake", loadFixture("handshake_reply.hex"), true},
        {"recorded, checksum FF FF", loadFixture("bad_checksum_reply.hex"), false},
        // 30 + 1 + 2 bytes; sum 0x0179 (the length field says 3, the checksum covers it).
        {"length into the checksum", loadFixture("length_into_checksum_reply.hex"), false},
        {"built, no data", makeReply(0x02000401, QByteArray()), true},
        {"built, 300 bytes", makeReply(0x02000401, QByteArray(300, char(0xFE))), true},
        {"cut before the checksum", makeReply(0x02000401, QByteArray(4, 'x')).left(kOffsetData + 4), false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_FALSE(row.frame.isEmpty());
        EXPECT_EQ(DataframePackge::replyChecksumMatches(
                      reinterpret_cast<const quint8 *>(row.frame.constData()), quint16(row.frame.size())),
                  row.matches);
    }
    // A wrong low or high byte each fail: 16 bits are compared.
    for (int i : {1, 2}) {
        QByteArray frame = makeReply(0x02000401, QByteArray("abc"));
        frame[frame.size() - i] = char(frame.at(frame.size() - i) ^ 0x01);
        EXPECT_FALSE(DataframePackge::replyChecksumMatches(
            reinterpret_cast<const quint8 *>(frame.constData()), quint16(frame.size())));
    }
}

TEST(DataframePackgeTest, ShorterReplyClearsTheRestOfTheDataArea)
{
    ASSERT_TRUE(unpack(makeReply(1, QByteArray(300, char(0xAA)))));
    ASSERT_TRUE(unpack(makeReply(1, QByteArray(2, char(0x55)))));

    UnPackgePara reused;
    reused.pData.fill(0xEE);
    packer().getUnpackageData(reused);
    EXPECT_EQ(reused.len, 2);
    EXPECT_EQ(dataOf(reused), QByteArray(2, char(0x55)));
    for (size_t i = 2; i < reused.pData.size(); ++i) {
        ASSERT_EQ(reused.pData[i], 0) << "byte " << i;
    }
}

TEST(DataframePackgeTest, GetUnpackDataCopiesExactlyLenBytes)
{
    ASSERT_TRUE(unpack(loadFixture("version_reply_error.hex")));
    std::vector<quint8> dest(64, 0xEE);
    EXPECT_EQ(packer().getUnpackData(dest.data()), 12);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(dest.data()), 12), QByteArray("VK4800 V1.2", 12));
    EXPECT_EQ(dest[12], 0xEE);
    EXPECT_EQ(packer().getUnpackData(nullptr), 0);
}

struct BinCase
{
    const char *bits;
    quint32 value;
};

TEST(DataframePackgeTest, BinToDecReadsBinaryDigits)
{
    const BinCase cases[] = {
        {"", 0},
        {"0", 0},
        {"1", 1},
        {"10", 2},
        {"01000001", 0x41},
        {"01100001", 0x61},
        {"11111111111111111111111111111111", 0xFFFFFFFFu},
        {"2", 2},                                 // each character counts as (character - '0')
        {"100000000000000000000000000000000", 0}, // 33 digits wrap modulo 2^32
    };
    for (const BinCase &c : cases) {
        SCOPED_TRACE(c.bits);
        EXPECT_EQ(DataframePackge::binToDec(QString::fromLatin1(c.bits)), c.value);
    }
}

TEST(DataframePackgeTest, RecordsAreRegisteredMetaTypes)
{
    packer(); // registration happens when the instance is made
    const int unpackId = qMetaTypeId<UnPackgePara>();
    const int headId = qMetaTypeId<FrameBodyHead>();
    EXPECT_EQ(QMetaType::type("UnPackgePara"), unpackId);
    EXPECT_EQ(QMetaType::type("UnPackgePara&"), unpackId);
    EXPECT_EQ(QMetaType::type("FrameBodyHead"), headId);
    EXPECT_EQ(QMetaType::type("FrameBodyHead&"), headId);

    UnPackgePara para;
    para.reqCmdCode = 0x02000400;
    para.len = 1;
    para.pData[0] = 0x42;
    const QVariant v = QVariant::fromValue(para);
    const UnPackgePara back = v.value<UnPackgePara>();
    EXPECT_EQ(back.reqCmdCode, 0x02000400u);
    EXPECT_EQ(back.pData[0], 0x42);
}

// ---------------------------------------------------------------------------
// Threads

TEST(DataframePackgeTest, ConcurrentPackingAndUnpackingStayConsistent)
{
    constexpr int kPackers = 6;
    constexpr int kFramesEach = 400;
    constexpr int kUnpackers = 3;
    const QByteArray replyA = makeReply(0x11111111, QByteArray(4000, 'A')); // wide copy window
    const QByteArray replyB = makeReply(0x22222222, QByteArray(3, 'B'), 0, true);

    std::atomic<int> badFrames{0};
    std::atomic<int> tornResults{0};
    std::atomic<bool> packing{true};
    // Everyone starts together so packs and unpacks really overlap.
    std::atomic<int> waiting{kPackers + kUnpackers};
    auto startTogether = [&waiting] {
        --waiting;
        while (waiting > 0) {
            std::this_thread::yield();
        }
    };
    std::vector<std::vector<quint32>> seqs(kPackers);
    std::vector<std::thread> threads;

    for (int t = 0; t < kPackers; ++t) {
        threads.emplace_back([t, &seqs, &badFrames, &startTogether] {
            startTogether();
            for (int i = 0; i < kFramesEach; ++i) {
                // Payload tied to this thread and frame, so a mixed-up frame shows.
                QByteArray payload(1 + (i % 50), char(t));
                payload[0] = char(i);
                const quint32 cmd = 0x01000000u + quint32(t);
                const QByteArray frame = buildEmbFrame(t % 2 == 1, cmd, payload);
                const bool ok = frame.size() == kTemplateLength + payload.size() &&
                                byteAt(frame, kOffsetHead0) == kRequestHead0 &&
                                le(frame, kOffsetFrameLength, 2) == quint32(frame.size() - 10) &&
                                le(frame, kOffsetCmdCode, 4) == cmd &&
                                byteAt(frame, kOffsetRequestHead) == (t % 2 == 1 ? 0x61 : 0x41) &&
                                frame.mid(kOffsetData, payload.size()) == payload &&
                                storedChecksum(frame) == sumBeforeChecksum(frame);
                if (!ok) {
                    ++badFrames;
                }
                seqs[t].push_back(le(frame, kOffsetSequence, 2));
            }
        });
    }
    for (int u = 0; u < kUnpackers; ++u) {
        threads.emplace_back([u, &replyA, &replyB, &packing, &tornResults, &startTogether] {
            startTogether();
            // Long enough that the unpackers share the processor cores for a while.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
            int i = 0;
            while (packing || std::chrono::steady_clock::now() < until) {
                const QByteArray &reply = (i++ + u) % 2 ? replyA : replyB;
                unpack(reply);
                const UnPackgePara para = stored();
                const bool isA = para.reqCmdCode == 0x11111111 && para.len == 4000 &&
                                 !para.bodyHead.isWrite && dataOf(para) == QByteArray(4000, 'A');
                const bool isB = para.reqCmdCode == 0x22222222 && para.len == 3 && para.bodyHead.isWrite &&
                                 dataOf(para) == QByteArray(3, 'B') && para.pData[3] == 0;
                if (!isA && !isB) {
                    ++tornResults;
                }
            }
        });
    }
    for (int t = 0; t < kPackers; ++t) {
        threads[size_t(t)].join();
    }
    packing = false;
    for (size_t t = kPackers; t < threads.size(); ++t) {
        threads[t].join();
    }

    EXPECT_EQ(badFrames.load(), 0);
    EXPECT_EQ(tornResults.load(), 0);
    std::set<quint32> distinct;
    for (const auto &list : seqs) {
        distinct.insert(list.begin(), list.end());
    }
    // Fewer frames than one sequence cycle, so every number must be different.
    EXPECT_EQ(distinct.size(), size_t(kPackers * kFramesEach));
    EXPECT_EQ(distinct.count(kSequenceWrap), 0u);
}

} // namespace
