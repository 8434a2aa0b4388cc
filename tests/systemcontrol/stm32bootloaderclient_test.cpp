// The bootloader client's steps: each waits at least its own limit, whatever the configured
// one; the erase is announced before the bytes that erase leave.
#include "systemcontrol/stm32bootloaderclient.h"

#include <QList>
#include <gtest/gtest.h>

#include <utility>

namespace {

struct Sent
{
    QByteArray bytes;
    int floorMs;
};

// A bootloader that acknowledges everything and notes what each request waited at least.
class RecordingLine
{
public:
    Stm32BootloaderClient::Line line()
    {
        Stm32BootloaderClient::Line l;
        l.expectReply = [] {};
        l.send = [this](const QByteArray &bytes) {
            m_pending = bytes;
            m_log << QStringLiteral("send %1").arg(QString::fromLatin1(bytes.left(3).toHex()));
            return true;
        };
        l.waitReply = [this](int floorMs) {
            sent.append({m_pending, floorMs});
            return Stm32BootloaderClient::Reply::Ack;
        };
        return l;
    }
    void note(const QString &text) { m_log << text; }
    QStringList log() const { return m_log; }

    QList<Sent> sent;

private:
    QByteArray m_pending;
    QStringList m_log;
};

TEST(Stm32BootloaderClientLimits, EveryStepWaitsAtLeastItsOwnLimit)
{
    RecordingLine recorder;
    Stm32BootloaderClient client(recorder.line());
    ASSERT_TRUE(client.synchronise());
    ASSERT_TRUE(client.erase(0x44, [&recorder] { recorder.note(QStringLiteral("erase started")); }));
    ASSERT_TRUE(client.write(0x08000000, QByteArray(10, 'x'), nullptr));

    const struct
    {
        const char *hex; // the request's first bytes
        int floorMs;
    } expected[] = {
        {"7f", 1000},         // synchronisation
        {"44bb", 1000},       // Extended Erase
        {"ffff00", 20000},    // the mass erase itself: seconds on a real board
        {"31ce", 1000},       // Write Memory
        {"0800000008", 1000}, // address
        {"ff78", 1000},       // 256 data bytes ("x" is 0x78) and their checksum
    };
    ASSERT_EQ(recorder.sent.size(), int(std::size(expected)));
    for (int i = 0; i < recorder.sent.size(); ++i) {
        SCOPED_TRACE(expected[i].hex);
        EXPECT_TRUE(recorder.sent[i].bytes.toHex().startsWith(expected[i].hex))
            << recorder.sent[i].bytes.toHex().constData();
        EXPECT_EQ(recorder.sent[i].floorMs, expected[i].floorMs);
    }
    // Announced after the Extended Erase command was taken, before the mass erase left.
    const QStringList log = recorder.log();
    const int announced = log.indexOf(QStringLiteral("erase started"));
    ASSERT_GT(announced, 0);
    EXPECT_EQ(log.at(announced - 1), QStringLiteral("send 44bb"));
    EXPECT_EQ(log.at(announced + 1), QStringLiteral("send ffff00"));
}

} // namespace

// The erase under each run of answers: which requests left and whether it counts as done.
// Only an ACK to the command lets the erase bytes leave; only the mass erase's own answer
// may be missing.
TEST(Stm32BootloaderClientErase, OnlyAnAcknowledgedCommandErases)
{
    using Reply = Stm32BootloaderClient::Reply;
    const struct
    {
        const char *name;
        quint8 command;
        QList<Reply> answers; // in request order
        QList<QByteArray> sentHex;
        bool erased;
    } rows[] = {
        {"extended taken", 0x44, {Reply::Ack, Reply::Ack}, {"44bb", "ffff00"}, true},
        {"extended, erase unanswered", 0x44, {Reply::Ack, Reply::NoReply}, {"44bb", "ffff00"}, true},
        {"extended, erase refused", 0x44, {Reply::Ack, Reply::Nack}, {"44bb", "ffff00"}, false},
        {"extended refused, erase taken", 0x44, {Reply::Nack, Reply::Ack, Reply::Ack}, {"44bb", "43bc", "ff00"}, true},
        {"extended silent, erase silent", 0x44, {Reply::NoReply, Reply::NoReply}, {"44bb", "43bc"}, false},
        {"erase silent", 0x43, {Reply::NoReply}, {"43bc"}, false},
        {"erase refused", 0x43, {Reply::Nack}, {"43bc"}, false},
        {"erase taken", 0x43, {Reply::Ack, Reply::Ack}, {"43bc", "ff00"}, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QList<QByteArray> sent;
        int answered = 0;
        Stm32BootloaderClient::Line line;
        line.expectReply = [] {};
        line.send = [&sent](const QByteArray &bytes) {
            sent.append(bytes.toHex());
            return true;
        };
        line.waitReply = [&](int) { return row.answers.value(answered++, Reply::NoReply); };
        Stm32BootloaderClient client(line);
        EXPECT_EQ(client.erase(row.command), row.erased);
        EXPECT_EQ(sent, row.sentHex);
    }
}

namespace {

// A bootloader behind a scripted line for the read-back: each request gets the next
// answer of the script; a data reply hands over the bytes given with it.
struct ReadStep
{
    Stm32BootloaderClient::Reply reply;
    QByteArray data; // for the count request: the bytes that follow the ACK
};

struct ScriptedReads
{
    QList<ReadStep> script;
    QList<QByteArray> sentHex;
    int next = 0;
    int dataWanted = -1;
    QByteArray data;

    Stm32BootloaderClient::Line line()
    {
        Stm32BootloaderClient::Line l;
        l.expectReply = [this] { dataWanted = -1; };
        l.expectData = [this](int count) { dataWanted = count; };
        l.send = [this](const QByteArray &bytes) {
            sentHex.append(bytes.toHex());
            return true;
        };
        l.waitReply = [this](int) {
            const ReadStep step = script.value(next++, {Stm32BootloaderClient::Reply::NoReply, {}});
            data = dataWanted >= 0 ? step.data : QByteArray();
            return step.reply;
        };
        l.takeData = [this] {
            dataWanted = -1;
            return data;
        };
        return l;
    }
};

} // namespace

// The Read Memory requests on the wire: command and complement, the address with its XOR,
// then N - 1 and its complement; the last chunk asks only for the program's own bytes.
TEST(Stm32BootloaderClientVerify, ReadsTheProgramBackChunkByChunk)
{
    using Reply = Stm32BootloaderClient::Reply;
    QByteArray program(300, '\0');
    for (int i = 0; i < program.size(); ++i)
        program[i] = char(i * 5 + 1);
    ScriptedReads line;
    line.script = {{Reply::Ack, {}}, {Reply::Ack, {}}, {Reply::Ack, program.left(256)},
                   {Reply::Ack, {}}, {Reply::Ack, {}}, {Reply::Ack, program.mid(256)}};
    Stm32BootloaderClient client(line.line());
    QList<int> percents;
    const auto result =
        client.verify(0x08000000, program, [&percents](int percent) { percents.append(percent); });
    EXPECT_EQ(result.outcome, Stm32BootloaderClient::Verification::Outcome::Match);
    EXPECT_EQ(line.sentHex, (QList<QByteArray>{"11ee", "0800000008", "ff00", "11ee", "0800010009", "2bd4"}));
    EXPECT_EQ(percents, (QList<int>{85, 100}));
}

// What each run of answers makes of the read-back of a two-chunk program.
TEST(Stm32BootloaderClientVerify, OutcomeOfEachAnswer)
{
    using Reply = Stm32BootloaderClient::Reply;
    using Outcome = Stm32BootloaderClient::Verification::Outcome;
    const QByteArray program = QByteArray(256, '\x11') + QByteArray(10, '\x22');
    QByteArray oneWrong = program.mid(256);
    oneWrong[3] = '\x23';
    const struct
    {
        const char *name;
        QList<ReadStep> script;
        Outcome outcome;
        quint32 address;
        int written;
        int read;
    } rows[] = {
        {"read protection: the command refused",
         {{Reply::Nack, {}}},
         Outcome::ReadProtected,
         0x08000000,
         0,
         0},
        {"refused on the second chunk",
         {{Reply::Ack, {}}, {Reply::Ack, {}}, {Reply::Ack, program.left(256)}, {Reply::Nack, {}}},
         Outcome::ReadProtected,
         0x08000100,
         0,
         0},
        {"address refused", {{Reply::Ack, {}}, {Reply::Nack, {}}}, Outcome::Failed, 0x08000000, 0, 0},
        {"count refused",
         {{Reply::Ack, {}}, {Reply::Ack, {}}, {Reply::Nack, {}}},
         Outcome::Failed,
         0x08000000,
         0,
         0},
        {"data cut short",
         {{Reply::Ack, {}}, {Reply::Ack, {}}, {Reply::Ack, program.left(200)}},
         Outcome::Failed,
         0x08000000,
         0,
         0},
        {"silent", {}, Outcome::Failed, 0x08000000, 0, 0},
        {"one byte differs",
         {{Reply::Ack, {}},
          {Reply::Ack, {}},
          {Reply::Ack, program.left(256)},
          {Reply::Ack, {}},
          {Reply::Ack, {}},
          {Reply::Ack, oneWrong}},
         Outcome::Mismatch,
         0x08000103,
         0x22,
         0x23},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedReads line;
        line.script = row.script;
        Stm32BootloaderClient client(line.line());
        const auto result = client.verify(0x08000000, program, nullptr);
        EXPECT_EQ(result.outcome, row.outcome);
        EXPECT_EQ(result.address, row.address);
        if (row.outcome == Outcome::Mismatch) {
            EXPECT_EQ(result.written, row.written);
            EXPECT_EQ(result.read, row.read);
        }
    }
}
