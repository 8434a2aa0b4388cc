// kestrel-sim receiving firmware over the normal link, as the program's upgrade
// controller sends it: a start request, then numbered blocks each waiting for its answer.
#include "chassissimfixture.h"
#include "support/simcontrolclient.h"
#include "support/testpaths.h"

#include <QDir>

#include <string>
#include <vector>

#ifdef KESTREL_HAS_SIM

namespace {

using namespace SimTesting;
using SimAdapterProtocol::BoardMode;

constexpr quint32 kFpgaTarget = 1;
constexpr quint32 kMcuTarget = 4;
constexpr quint32 kIcTarget = 256;
constexpr int kBlockSize = 2048;

QByteArray leBytes(quint32 value, int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        bytes.append(char((value >> (8 * i)) & 0xFF));
    }
    return bytes;
}

QByteArray startRequest(quint32 length, quint32 target, quint16 index)
{
    return buildEmbFrame(true, EmbCommand::TransferStart,
                         leBytes(length, 4) + leBytes(target, 4) + leBytes(index, 2));
}

QByteArray blockRequest(quint32 number, const QByteArray &data)
{
    return buildEmbFrame(true, EmbCommand::TransferBlock, leBytes(number, 4) + data);
}

// Image bytes that differ from one image (seed) to the next and never form a marker.
QByteArray testImage(int length, int seed)
{
    QByteArray image(length, '\0');
    for (int i = 0; i < length; ++i) {
        image[i] = char((i * 7 + seed * 13 + (i >> 8)) & 0xFF);
    }
    return image;
}

// Byte-exact comparison that reports where images part, not their bytes.
::testing::AssertionResult sameBytes(const QByteArray &actual, const QByteArray &expected)
{
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    int at = 0;
    while (at < actual.size() && at < expected.size() && actual.at(at) == expected.at(at)) {
        ++at;
    }
    return ::testing::AssertionFailure()
           << actual.size() << " bytes instead of " << expected.size() << ", first difference at " << at;
}

// One answer as a short text, so whole exchanges compare (and print) at a glance.
QString describe(const Reply &reply)
{
    const QString write = reply.isWrite ? QString() : QStringLiteral(" (read flag)");
    switch (reply.cmdCode) {
    case EmbCommand::TransferStart:
        return QStringLiteral("start %1").arg(reply.errCode) + write;
    case EmbCommand::TransferBlock:
        return QStringLiteral("block %1 code %2")
                   .arg(reply.data.size() == 4 ? qint64(le(reply.data, 0, 4)) : qint64(-1))
                   .arg(reply.errCode) +
               write;
    case EmbCommand::Handshake:
        return QStringLiteral("handshake");
    default:
        return QStringLiteral("command %1").arg(reply.cmdCode, 0, 16);
    }
}

class ChassisSimUpgradeTest : public ChassisSimTest
{
protected:
    QString dumpPath(quint32 target, quint16 index) const
    {
        return QDir(m_dir.path()).filePath(QStringLiteral("target%1-index%2.bin").arg(target).arg(index));
    }

    QByteArray dumped(quint32 target, quint16 index) const
    {
        QFile file(dumpPath(target, index));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Sends a whole image as the program does, each block after the answer to the one before.
    ::testing::AssertionResult transfer(quint32 target, quint16 index, const QByteArray &image)
    {
        send(startRequest(quint32(image.size()), target, index));
        QStringList answers;
        QStringList expected{QStringLiteral("start 0")};
        for (int offset = 0, number = 0; offset < image.size(); offset += kBlockSize, ++number) {
            send(blockRequest(quint32(number), image.mid(offset, kBlockSize)));
            expected.append(QStringLiteral("block %1 code 0").arg(number));
            for (const Reply &reply : takeReplies(number == 0 ? 2 : 1, 3000)) {
                answers.append(describe(reply));
            }
        }
        if (answers == expected) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "answers: " << qPrintable(answers.join(", "));
    }

    // "version / date" of a version answer.
    std::string version(quint8 selector)
    {
        send(versionRequest(selector));
        const QList<Reply> replies = takeReplies(1, 3000);
        if (replies.size() != 1 || replies.first().data.size() < 68) {
            return "<no version answer>";
        }
        const QByteArray &data = replies.first().data;
        return (zeroEnded(data.mid(16, 16)) + " / " + zeroEnded(data.mid(38, 30))).toStdString();
    }
};

// A step of an exchange: a start with the image length, or a block carrying `size`
// bytes of the current image from `from` on (padded past its end), and its answer.
struct Step
{
    enum Kind
    {
        Start,
        Block
    } kind;
    quint32 value; // start: image length; block: its number
    int from;
    int size;
    int answer; // error code, or kNoAnswer / kHangUp
};
constexpr int kNoAnswer = -1;
constexpr int kHangUp = -2;

Step startStep(quint32 length, int answer = 0)
{
    return {Step::Start, length, 0, 0, answer};
}

Step blockStep(quint32 number, int from, int size, int answer)
{
    return {Step::Block, number, from, size, answer};
}

TEST_F(ChassisSimUpgradeTest, BlocksAreCheckedAnsweredAndStored)
{
    struct Case
    {
        const char *name;
        QStringList options;
        std::vector<Step> steps;
        bool complete; // the last image started ends up in the dump
    } cases[] = {
        {"in order",
         {},
         {startStep(5000), blockStep(0, 0, 2048, 0), blockStep(1, 2048, 2048, 0), blockStep(2, 4096, 904, 0)},
         true},
        {"out of order and repeated",
         {},
         {startStep(3000), blockStep(1, 2048, 952, 3), blockStep(0, 0, 2048, 0), blockStep(0, 0, 2048, 3),
          blockStep(2, 2048, 952, 3), blockStep(1, 2048, 952, 0)},
         true},
        {"past the announced length",
         {},
         {startStep(3000), blockStep(0, 0, 2048, 0), blockStep(1, 2048, 953, 4), blockStep(1, 2048, 952, 0)},
         true},
        {"no transfer open",
         {},
         {blockStep(0, 0, 100, 2), startStep(100), blockStep(0, 0, 100, 0), blockStep(1, 0, 100, 2)},
         true},
        {"malformed start and block",
         {},
         {startStep(0, 5), blockStep(0, 0, 100, 2), startStep(3000), blockStep(0, 0, 2049, 5),
          blockStep(0, 0, 0, 5), blockStep(0, 0, 2048, 0)},
         false},
        {"a new start abandons the transfer",
         {},
         {startStep(5000), blockStep(0, 0, 2048, 0), startStep(3000), blockStep(1, 2048, 952, 3),
          blockStep(0, 0, 2048, 0), blockStep(1, 2048, 952, 0)},
         true},
        {"a later image replaces the earlier",
         {},
         {startStep(100), blockStep(0, 0, 100, 0), startStep(200), blockStep(0, 0, 200, 0)},
         true},
        {"refused block with its code",
         {"--refuse-block", "1:7"},
         {startStep(5000), blockStep(0, 0, 2048, 0), blockStep(1, 2048, 2048, 7), blockStep(1, 2048, 2048, 7),
          blockStep(2, 2048, 2048, 3)},
         false},
        {"refused block with the default code",
         {"--refuse-block", "1"},
         {startStep(3000), blockStep(0, 0, 2048, 0), blockStep(1, 2048, 952, 1)},
         false},
        {"dropped answer, block kept",
         {"--drop-ack", "0"},
         {startStep(3000), blockStep(0, 0, 2048, kNoAnswer), blockStep(1, 2048, 952, 0)},
         true},
        {"hang-up during a block",
         {"--close-during-block", "1"},
         {startStep(5000), blockStep(0, 0, 2048, 0), blockStep(1, 2048, 2048, kHangUp)},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(start(kNoStartLine + QStringList{"--dump-images", m_dir.path()} + c.options));
        QByteArray image;
        int seed = 0;
        QStringList expected;
        QStringList answers;
        bool hungUp = false;
        for (const Step &step : c.steps) {
            if (step.kind == Step::Start) {
                image = testImage(int(step.value), ++seed);
                send(startRequest(step.value, kFpgaTarget, 0));
                expected.append(QStringLiteral("start %1").arg(step.answer));
            } else {
                const QByteArray data = image.mid(step.from, step.size).leftJustified(step.size, 'x');
                send(blockRequest(step.value, data));
                if (step.answer >= 0) {
                    expected.append(QStringLiteral("block %1 code %2").arg(step.value).arg(step.answer));
                }
            }
            if (step.answer == kHangUp) {
                readReplies(1, 3000);
                hungUp = m_hungUp;
                break;
            }
            // Wait for this step's answer before the next, as the program does.
            readReplies(expected.size() - answers.size(), step.answer == kNoAnswer ? 0 : 3000);
            for (const Reply &reply : takeReplies(0, 0)) {
                answers.append(describe(reply));
            }
        }
        if (!hungUp) {
            // Answers keep their order: anything unexpected comes before the handshake's.
            send(handshakeRequest());
            expected.append(QStringLiteral("handshake"));
            for (const Reply &reply : takeReplies(expected.size() - answers.size(), 3000)) {
                answers.append(describe(reply));
            }
        }
        EXPECT_EQ(answers.join(", ").toStdString(), expected.join(", ").toStdString());
        EXPECT_EQ(hungUp, c.steps.back().answer == kHangUp);
        if (c.complete) {
            EXPECT_TRUE(sameBytes(dumped(kFpgaTarget, 0), image));
        } else {
            EXPECT_FALSE(QFile::exists(dumpPath(kFpgaTarget, 0)));
        }
        stop();
        QFile::remove(dumpPath(kFpgaTarget, 0));
    }
}

TEST_F(ChassisSimUpgradeTest, InstalledVersionsAppearOnlyAfterTheRestart)
{
    const QString socketPath = m_dir.filePath("adapter.sock");
    ASSERT_TRUE(start(kNoStartLine + QStringList{"--control", socketPath, "--dump-images", m_dir.path()}));
    ControlClient control(socketPath);
    ASSERT_TRUE(control.connected());

    // The FPGA version is cut at 16 characters and its marker spans two blocks.
    QByteArray fpga = testImage(6000, 1);
    const QByteArray fpgaMarkers = "KESTREL-VERSION=FPGA-2.0.1-rc1-extra" + QByteArray(1, '\0') +
                                   "KESTREL-DATE=2027-03-04 05:06:07" + QByteArray(1, '\0');
    fpga.replace(2040, fpgaMarkers.size(), fpgaMarkers);
    // Both MCU-side images carry a version; the one completed last wins. A control byte
    // ends the text as a NUL does.
    QByteArray ic3 = testImage(300, 2);
    ic3.replace(10, 23, QByteArray("KESTREL-VERSION=M9.9.9") + '\0');
    QByteArray ic1 = testImage(2500, 3);
    ic1.replace(100, 26, QByteArray("KESTREL-VERSION=M3.1.4\x01xyz"));
    const QByteArray ic2 = testImage(100, 4); // no marker: changes nothing

    ASSERT_TRUE(transfer(kFpgaTarget, 0, fpga));
    ASSERT_TRUE(transfer(kIcTarget, 1, ic3));
    ASSERT_TRUE(transfer(kMcuTarget, 0, ic1));
    ASSERT_TRUE(transfer(kMcuTarget, 1, ic2));
    EXPECT_TRUE(sameBytes(dumped(kFpgaTarget, 0), fpga));
    EXPECT_TRUE(sameBytes(dumped(kIcTarget, 1), ic3));
    EXPECT_TRUE(sameBytes(dumped(kMcuTarget, 0), ic1));
    EXPECT_TRUE(sameBytes(dumped(kMcuTarget, 1), ic2));
    // A transfer still going when the board restarts is lost with it.
    send(startRequest(3000, kMcuTarget, 1));
    send(blockRequest(0, testImage(2048, 5)));
    ASSERT_EQ(takeReplies(2, 3000).size(), 2);

    const std::string powerUp = "V1.2.3 / 2026-11-02 10:20:30";
    EXPECT_EQ(version(2), powerUp);
    EXPECT_EQ(version(1), powerUp);

    // The program's restart: leave patterns through the adapter.
    EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::cbusRequest(0xF0), BoardMode::Reset));
    EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::cbusRequest(0xF8), BoardMode::Normal));
    const std::string fpgaAfter = "FPGA-2.0.1-rc1-e / 2027-03-04 05:06:07";
    const std::string mcuAfter = "M3.1.4 / 2026-11-02 10:20:30";
    EXPECT_EQ(version(2), fpgaAfter);
    EXPECT_EQ(version(1), mcuAfter);
    send(blockRequest(1, testImage(952, 5)));
    const QList<Reply> replies = takeReplies(1, 3000);
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(describe(replies.first()).toStdString(), "block 1 code 2");

    // Installed for good: a further restart changes nothing.
    EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::cbusRequest(0xF0), BoardMode::Reset));
    EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::cbusRequest(0xF8), BoardMode::Normal));
    EXPECT_EQ(version(2), fpgaAfter);
    EXPECT_EQ(version(1), mcuAfter);
}

TEST_F(ChassisSimUpgradeTest, PacedLineHoldsTheAnswerUntilTheBlockHasArrived)
{
    ASSERT_TRUE(start(kNoStartLine + QStringList{"--pace"}));
    constexpr unsigned baud = 115200;
    ASSERT_TRUE(setBaud(baud));
    send(startRequest(4096, kFpgaTarget, 0));
    ASSERT_EQ(takeReplies(1, 3000).size(), 1);
    const QByteArray request = blockRequest(0, testImage(kBlockSize, 1));
    QElapsedTimer timer;
    timer.start();
    send(request);
    const QList<Reply> replies = takeReplies(1, 5000);
    const qint64 elapsed = timer.elapsed();
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(describe(replies.first()).toStdString(), "block 0 code 0");
    // 8N1: ten bits a byte; the pty itself delivers the request at once.
    const qint64 wireMs = qint64(request.size()) * 10 * 1000 / baud;
    EXPECT_GE(elapsed, wireMs * 9 / 10) << "request of " << request.size() << " bytes";
}

} // namespace

namespace {

// --keep-old-version: the image is received, answered and stored as ever, but the restart
// keeps the versions from before.
TEST_F(ChassisSimUpgradeTest, KeepOldVersionStoresTheImageButRestartsAsBefore)
{
    const QString socketPath = m_dir.filePath("adapter.sock");
    ASSERT_TRUE(start(kNoStartLine + QStringList{"--control", socketPath, "--dump-images", m_dir.path(),
                                                 "--keep-old-version"}));
    ControlClient control(socketPath);
    ASSERT_TRUE(control.connected());
    QByteArray fpga = testImage(3000, 6);
    fpga.replace(100, 23, QByteArray("KESTREL-VERSION=F7.0.0") + '\0');
    ASSERT_TRUE(transfer(kFpgaTarget, 0, fpga));
    EXPECT_TRUE(sameBytes(dumped(kFpgaTarget, 0), fpga));

    EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::cbusRequest(0xF0), BoardMode::Reset));
    EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::cbusRequest(0xF8), BoardMode::Normal));
    EXPECT_EQ(version(2), "V1.2.3 / 2026-11-02 10:20:30");
    EXPECT_EQ(version(1), "V1.2.3 / 2026-11-02 10:20:30");
}

} // namespace

#endif // KESTREL_HAS_SIM
