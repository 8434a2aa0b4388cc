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
