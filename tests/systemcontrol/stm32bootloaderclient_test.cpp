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
