// kestrel-sim's STM32 bootloader over its pseudo-terminal: each request's answer byte
// for byte, the flash behind it, the fault options, the board identification request,
// the firmware boot from the written flash, and the adapter's preparation state.
#include "chassissimfixture.h"
#include "support/simcontrolclient.h"
#include "support/testpaths.h"

#include <QThread>

#include <initializer_list>
#include <string>
#include <vector>

#ifdef KESTREL_HAS_SIM

namespace {

using namespace SimTesting;
using SimAdapterProtocol::BoardMode;

// Drives kestrel-sim's bootloader byte for byte. Each Case is a list of Steps, each holding the
// bytes sent and the exact bytes expected back, built by helpers that frame STM32 bootloader
// commands with their complement and frame addresses and data blocks with XOR checksums.
// AnswersFollowTheBootloaderProtocol runs every case against a fresh simulator with an erased
// flash, so reads compare against written patterns and 0xFF. The other tests move the board
// through reset into the bootloader and back over the control socket, write images in 256-byte
// chunks and check which images let the firmware start and report their marked version. The last
// tests check the adapter's prepared state.
constexpr quint32 kFlash = 0x08000000;
// The flash is handled in pages of 2048 bytes, and page n starts at kFlash + n * kPage.
constexpr quint32 kPage = 2048;
const QByteArray kAck = QByteArray::fromHex("79");
const QByteArray kNack = QByteArray::fromHex("1f");
// A step that expects kNothing must stay silent.
const QByteArray kNothing;

quint8 xorOf(const QByteArray &bytes)
{
    // Starts at zero, so an empty array gives 0; the bytes 08 00 01 00, for example, give 09.
    quint8 sum = 0;
    for (char byte : bytes) {
        sum ^= quint8(byte);
    }
    return sum;
}

QByteArray command(quint8 code)
{
    // Each command code goes with its bitwise complement, so 0x31 is sent as 31 ce.
    return QByteArray(1, char(code)) + char(~code);
}

// Four address bytes, most significant first, and their XOR (spoilt by `spoil`).
QByteArray address(quint32 value, quint8 spoil = 0)
{
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8) {
        // 0x08000100 gives 08 00 01 00 and then the checksum 09; a non-zero spoil flips bits of
        // that checksum so that the address is refused.
        bytes.append(char(value >> shift));
    }
    return bytes + char(xorOf(bytes) ^ spoil);
}

// N (length less one), the data, and the XOR of both.
QByteArray dataBlock(const QByteArray &data, quint8 spoil = 0)
{
    // Sixteen data bytes start with N = 0x0F, and the checksum covers N as well as the data.
    const QByteArray bytes = QByteArray(1, char(data.size() - 1)) + data;
    return bytes + char(xorOf(bytes) ^ spoil);
}

// Bytes followed by their XOR, as the erase lists end.
QByteArray withChecksum(const QByteArray &bytes)
{
    return bytes + char(xorOf(bytes));
}

QByteArray pattern(int length, int seed)
{
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length; ++i) {
        // A seeded filler: with seed 1, byte 0 is 17 and byte 1 is 48, so blocks made with
        // different seeds can be told apart when read back.
        bytes[i] = char((i * 31 + seed * 17 + (i >> 7)) & 0xFF);
    }
    return bytes;
}

QByteArray erased(int length)
{
    return QByteArray(length, char(0xFF));
}

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// One exchange: bytes written to the pseudo-terminal and the exact bytes expected back.
struct Step
{
    QByteArray send;
    QByteArray expect;
};
using Steps = std::vector<Step>;

// Concatenates the step lists in order, so a case reads as one sequence of requests.
Steps join(std::initializer_list<Steps> parts)
{
    Steps all;
    for (const Steps &part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

Steps sync()
{
    return {{hex("7f"), kAck}};
}

Steps write(quint32 at, const QByteArray &data, const QByteArray &answer = kAck)
{
    // Write Memory takes three exchanges, command, address and data block, each normally answered
    // with an ACK; answer lets a case expect a NACK for the data instead.
    return {{command(0x31), kAck}, {address(at), kAck}, {dataBlock(data), answer}};
}

Steps read(quint32 at, const QByteArray &expected)
{
    // N is the count less one and is sent with its complement; the final ACK arrives together with
    // the data, so a 16-byte read sends 0f f0 and expects 79 followed by the 16 bytes.
    const quint8 n = quint8(expected.size() - 1);
    return {{command(0x11), kAck}, {address(at), kAck}, {QByteArray(1, char(n)) + char(~n), kAck + expected}};
}

// Compared whole; many cases end with Get ID to show that the bootloader still answers after an
// error.
const QByteArray kGetIdAnswer = hex("7901044679");

struct Case
{
    const char *name;
    QStringList options;
    Steps steps;
    bool byteByByte = false; // every byte in a write of its own
};

// Each case starts from an erased flash in the bootloader, and later steps read the flash back to
// show what earlier writes and erases changed. A refused write changes nothing: write(kFlash + 8,
// d1) overlaps the last 8 bytes of d0 and is NACKed, so the read shows d0 followed by 8 erased
// bytes, not half of d1.
std::vector<Case> protocolCases()
{
    const QByteArray d0 = pattern(16, 1);
    const QByteArray d1 = pattern(16, 2);
    const QByteArray d2 = pattern(16, 3);
    // The last 16 bytes of 512 KiB of flash, starting at 0x0807FFF0.
    const quint32 last = kFlash + 512 * 1024 - 16;
    // Worked cases: reading 32 bytes (N 1f) at last runs 16 bytes past the end, and 0f 0f has a
    // wrong complement. In the page-list erase, 00 01 00 carries checksum 00 where 01 is due,
    // while withChecksum(01 00 02) erases pages 0 and 2 and leaves page 1. In the extended page
    // list, 00 00 01 00 names page 256, out of range, so page 0 keeps d0. With --mute-after 3 the
    // third byte completes Get Version and is answered, and the fourth, which starts Get ID, is
    // not.
    return {
        {"noise before the sync is ignored, a second sync is NACKed",
         {},
         {{hex("0012ff"), kNothing}, {hex("7f"), kAck}, {hex("7f"), kNack}, {command(0x02), kGetIdAnswer}}},
        {"Get lists the served commands with Extended Erase",
         {},
         join({sync(), {{command(0x00), hex("79073100010211213144") + kAck}}})},
        {"Get Version and Get ID",
         {},
         join({sync(), {{command(0x01), hex("7931000079")}, {command(0x02), kGetIdAnswer}}})},
        {"wrong complement and unknown command",
         {},
         join({sync(), {{hex("02fc"), kNack}, {command(0x63), kNack}, {command(0x02), kGetIdAnswer}}})},
        {"write memory, then read memory",
         {},
         join({sync(), write(kFlash + 0x100, d0), read(kFlash + 0x100, d0),
               read(kFlash + 0xF8, erased(8) + d0)})},
        {"write and read one byte at a time",
         {},
         join({sync(), write(kFlash + 0x100, d0), read(kFlash + 0x100, d0)}),
         true},
        {"address, range and count checks",
         {},
         join({sync(),
               {{command(0x31), kAck}, {address(kFlash, 0x01), kNack}},
               {{command(0x11), kAck}, {address(0x20000000), kNack}},
               {{command(0x11), kAck}, {address(last), kAck}, {hex("1fe0"), kNack}},
               {{command(0x11), kAck}, {address(kFlash), kAck}, {hex("0f0f"), kNack}},
               {{command(0x21), kAck}, {address(0x1FFF0000), kNack}},
               {{command(0x21), kAck}, {address(kFlash, 0x80), kNack}},
               {{command(0x02), kGetIdAnswer}}})},
        {"wrong data checksum and a write past the end change nothing",
         {},
         join({sync(),
               {{command(0x31), kAck}, {address(kFlash), kAck}, {dataBlock(d0, 0x01), kNack}},
               read(kFlash, erased(16)),
               {{command(0x31), kAck}, {address(last), kAck}, {dataBlock(pattern(32, 4)), kNack}},
               read(last, erased(16))})},
        {"a write over bytes that are not erased is NACKed",
         {},
         join({sync(), write(kFlash, d0), write(kFlash, d1, kNack), write(kFlash + 8, d1, kNack),
               read(kFlash, d0 + erased(8)), write(kFlash + 16, d1), read(kFlash, d0 + d1)})},
        {"Erase: global, and global not confirmed",
         {},
         join({sync(),
               write(kFlash + 3 * kPage, d0),
               {{command(0x43), kAck}, {hex("ff01"), kNack}},
               read(kFlash + 3 * kPage, d0),
               {{command(0x43), kAck}, {hex("ff00"), kAck}},
               read(kFlash + 3 * kPage, erased(16))})},
        {"Erase: page list, and one with a wrong checksum",
         {},
         join({sync(),
               write(kFlash, d0),
               write(kFlash + kPage, d1),
               write(kFlash + 2 * kPage, d2),
               {{command(0x43), kAck}, {hex("000100"), kNack}},
               {{command(0x43), kAck}, {withChecksum(hex("010002")), kAck}},
               read(kFlash, erased(16)),
               read(kFlash + kPage, d1),
               read(kFlash + 2 * kPage, erased(16))})},
        {"Extended Erase: mass erase; bank, reserved and wrong checksum NACKed",
         {},
         join({sync(),
               write(kFlash + kPage, d0),
               {{command(0x44), kAck}, {hex("fffe01"), kNack}},
               {{command(0x44), kAck}, {hex("fffd02"), kNack}},
               {{command(0x44), kAck}, {hex("fff00f"), kNack}},
               {{command(0x44), kAck}, {hex("ffff01"), kNack}},
               read(kFlash + kPage, d0),
               {{command(0x44), kAck}, {hex("ffff00"), kAck}},
               read(kFlash + kPage, erased(16))})},
        {"Extended Erase: page list; a page out of range erases nothing",
         {},
         join({sync(),
               write(kFlash, d0),
               write(kFlash + kPage, d1),
               write(kFlash + 255 * kPage, d2),
               {{command(0x44), kAck}, {withChecksum(hex("00000100")), kNack}},
               read(kFlash, d0),
               {{command(0x44), kAck}, {withChecksum(hex("0001000100ff")), kAck}},
               read(kFlash, d0),
               read(kFlash + kPage, erased(16)),
               read(kFlash + 255 * kPage, erased(16))})},
        {"--no-extended-erase: Get lists Erase, Extended Erase is NACKed",
         {"--no-extended-erase"},
         join({sync(),
               {{command(0x00), hex("79073100010211213143") + kAck}, {command(0x44), kNack}},
               write(kFlash, d0),
               {{command(0x43), kAck}, {hex("ff00"), kAck}},
               read(kFlash, erased(16))})},
        {"--nack-chunk 1: the second write is refused and not written",
         {"--nack-chunk", "1"},
         join({sync(), write(kFlash, d0), write(kFlash + 16, d1, kNack), write(kFlash + 32, d2),
               read(kFlash, d0 + erased(16) + d2)})},
        {"--flash-wrong-byte ADDR: the write is ACKed, the byte reads back XOR 0x01",
         {"--flash-wrong-byte", "0x08000105"},
         join({sync(), write(kFlash + 0x100, d0),
               read(kFlash + 0x100, d0.left(5) + char(d0.at(5) ^ 0x01) + d0.mid(6))})},
        {"--flash-wrong-byte ADDR=VALUE: the flash keeps VALUE, other writes are whole",
         {"--flash-wrong-byte", "0x08000100=0x5a"},
         join({sync(), write(kFlash + 0xF0, d0), write(kFlash + 0x100, d1), write(kFlash + 0x110, d2),
               read(kFlash + 0xF0, d0 + hex("5a") + d1.mid(1) + d2)})},
        {"--read-protected: Read Memory is NACKed, writing still works",
         {"--read-protected"},
         join({sync(), write(kFlash, d0), {{command(0x11), kNack}, {command(0x02), kGetIdAnswer}}})},
        {"--mute-after 3: the third byte is answered, the fourth is not",
         {"--mute-after", "3"},
         join({sync(),
               {{command(0x01), hex("7931000079")}, {command(0x02), kNothing}, {hex("7f"), kNothing}}})},
        {"--mute-after 0: not even the sync", {"--mute-after", "0"}, {{hex("7f"), kNothing}}},
        {"identification request without --boot-id", {}, join({sync(), {{hex("06f9"), kNack}}})},
        {"identification request, --boot-id none",
         {"--boot-id", "none"},
         join({sync(), {{hex("06f9"), kNack}}})},
        {"identification request, --boot-id capture",
         {"--boot-id", "capture"},
         join({sync(), {{hex("06f9"), hex("793356454679")}, {command(0x02), kGetIdAnswer}}})},
        {"identification request, --boot-id backplane",
         {"--boot-id", "backplane"},
         join({sync(), {{hex("06f9"), hex("793356456b79")}, {command(0x02), kGetIdAnswer}}})},
    };
}

class ChassisSimBootloaderTest : public ChassisSimTest
{
protected:
    // Each byte goes in a write of its own, 1 ms apart, so the simulator must carry a
    // half-received request from one read to the next.
    void sendByteByByte(const QByteArray &bytes)
    {
        for (char byte : bytes) {
            send(QByteArray(1, byte));
            // Gives the simulator time to read each byte on its own.
            QThread::msleep(1);
        }
    }

    // "version / date" of the selector-1 version answer.
    std::string mcuVersion()
    {
        // Gives a fixed text when no answer comes, which callers compare against instead of
        // failing here.
        send(versionRequest(1));
        const QList<Reply> replies = takeReplies(1, 3000);
        if (replies.size() != 1 || replies.first().data.size() < 68) {
            return "<no version answer>";
        }
        const QByteArray &data = replies.first().data;
        return (zeroEnded(data.mid(16, 16)) + " / " + zeroEnded(data.mid(38, 30))).toStdString();
    }

    // Writes image from the start of the flash in 256-byte chunks, as the program does.
    void writeImage(const QByteArray &image)
    {
        // A 1000-byte image goes in chunks at offsets 0, 256, 512 and 768, the last one 232 bytes
        // long, and each chunk's three exchanges must be answered exactly.
        for (int offset = 0; offset < image.size(); offset += 256) {
            for (const Step &step : write(kFlash + quint32(offset), image.mid(offset, 256))) {
                send(step.send);
                // An ASSERT inside this helper returns only from writeImage, so the calling test
                // goes on after a failed chunk.
                ASSERT_EQ(readRaw(step.expect.size(), 3000).toHex(' '), step.expect.toHex(' '))
                    << "chunk at " << offset;
            }
        }
    }

    QByteArray fileBytes(const QString &path)
    {
        QFile file(path);
        // An unreadable file gives an empty array, which the comparisons then fail on.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(ChassisSimBootloaderTest, AnswersFollowTheBootloaderProtocol)
{
    for (const Case &c : protocolCases()) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh simulator in the bootloader with an erased flash, plus the case's
        // own options.
        ASSERT_TRUE(start(kNoStartLine + QStringList{"--boot", "--flash-erased"} + c.options));
        int index = 0;
        for (const Step &step : c.steps) {
            if (c.byteByByte) {
                sendByteByByte(step.send);
            } else {
                send(step.send);
            }
            // A silent step is given a moment to show that it stays silent.
            const QByteArray answer =
                readRaw(qMax(1, step.expect.size()), step.expect.isEmpty() ? 150 : 3000);
            EXPECT_EQ(answer.toHex(' ').toStdString(), step.expect.toHex(' ').toStdString())
                << "step " << index << ": " << step.send.toHex(' ').constData();
            ++index;
        }
        // A further 100 ms must pass with nothing, or the simulator answered more than the steps
        // expected.
        EXPECT_TRUE(readRaw(1, 100).isEmpty()) << "more answers than requests";
        stop();
    }
}

// A whole program of 1000 bytes with the version markers, the version straddling two
// 256-byte chunks; its length marker, written out here, says 1000.
QByteArray markedImage()
{
    QByteArray image = pattern(1000, 9);
    const QByteArray markers = QByteArray("KESTREL-VERSION=MCU-4.5.6") + '\0' +
                               QByteArray("KESTREL-DATE=2027-05-06 07:08:09") + '\0' + "KESTREL-LENGTH=1000" +
                               '\0';
    // The markers start at offset 240, so the 25-byte version marker runs from 240 to 264 across
    // the chunk boundary at 256; each marker ends with a zero byte.
    image.replace(240, markers.size(), markers);
    return image;
}

TEST_F(ChassisSimBootloaderTest, FlashInstallsItsVersionWhenTheBoardBootsIntoTheFirmware)
{
    const QString socketPath = m_dir.filePath("adapter.sock");
    const QString dumpPath = m_dir.filePath("flash.bin");
    ASSERT_TRUE(start(kNoStartLine + QStringList{"--control", socketPath, "--dump-flash", dumpPath}));
    ControlClient control(socketPath);
    ASSERT_TRUE(control.connected());
    // Before anything is written, the board reports the simulator's default version.
    const std::string powerUp = "V1.2.3 / 2026-11-02 10:20:30";
    EXPECT_EQ(mcuVersion(), powerUp);

    EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::cbusRequest(0xF4), BoardMode::Reset));
    EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::cbusRequest(0xFC), BoardMode::Bootloader));
    send(hex("7f"));
    ASSERT_EQ(readRaw(1, 3000), kAck);
    // Extended Erase, then ff ff 00 for a mass erase, each answered with its own ACK.
    send(command(0x44));
    ASSERT_EQ(readRaw(1, 3000), kAck);
    send(hex("ffff00"));
    ASSERT_EQ(readRaw(1, 3000), kAck);
    const QByteArray image = markedImage();
    writeImage(image);
    // Once the image is written, the --dump-flash file holds exactly its bytes.
    EXPECT_EQ(fileBytes(dumpPath).toHex().toStdString(), image.toHex().toStdString());

    EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::cbusRequest(0xF0), BoardMode::Reset));
    EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::cbusRequest(0xF8), BoardMode::Normal));
    // After the reset into normal mode the firmware reports the version and date from the image's
    // markers.
    EXPECT_EQ(mcuVersion(), "MCU-4.5.6 / 2027-05-06 07:08:09");

    // Back in the bootloader the board must synchronise afresh; a program without a length
    // marker does not start, and the board answers from its bootloader after the restart.
    EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::cbusRequest(0xF4), BoardMode::Reset));
    EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::cbusRequest(0xFC), BoardMode::Bootloader));
    send(hex("7f"));
    ASSERT_EQ(readRaw(1, 3000), kAck);
    // Erase and its ff 00 go in one write, so both ACKs arrive together.
    send(command(0x43) + hex("ff00"));
    ASSERT_EQ(readRaw(2, 3000), kAck + kAck);
    // pattern(300, 1) carries no length marker, so the firmware will not start from it.
    writeImage(pattern(300, 1));
    EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::cbusRequest(0xF0), BoardMode::Reset));
    EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::cbusRequest(0xF8), BoardMode::Normal));
    // Only the bootloader acknowledges the sync byte, and it does so here although the pins chose
    // the firmware.
    send(hex("7f"));
    EXPECT_EQ(readRaw(1, 3000), kAck);
    // The dump keeps up to the highest byte ever written.
    EXPECT_EQ(fileBytes(dumpPath).toHex().toStdString(),
              (pattern(300, 1) + erased(image.size() - 300)).toHex().toStdString());
}

// The firmware starts only from a whole program: its length marker and version marker
// inside the length it gives, and every byte of that length written since the erase.
// Otherwise the bootloader answers after the restart (the pins chose the firmware all
// the same) and no firmware answers.
TEST_F(ChassisSimBootloaderTest, OnlyAWholeProgramStarts)
{
    const QByteArray whole = markedImage();
    QByteArray longer = whole;
    // The replacement keeps 19 bytes, so the image's size and marker positions stay the same; only
    // the length becomes 1500, beyond the 1000 bytes written.
    longer.replace(longer.indexOf("KESTREL-LENGTH=1000"), 19, "KESTREL-LENGTH=1500");
    QByteArray tooShort = whole;
    // A length of 0250 ends the program at byte 250, before the end of the markers that start at
    // 240.
    tooShort.replace(tooShort.indexOf("KESTREL-LENGTH=1000"), 19, "KESTREL-LENGTH=0250");
    // whole.left(768) stops after the third 256-byte chunk and leaves the last 232 bytes erased;
    // the first case writes nothing and starts from the simulator's own flash.
    const struct
    {
        const char *name;
        QStringList options;
        QByteArray written; // through the bootloader after an erase; empty: nothing
        bool starts;
    } cases[] = {
        {"the factory program", {}, {}, true},
        {"an erased flash", {"--flash-erased"}, {}, false},
        {"a whole program", {"--flash-erased"}, whole, true},
        {"its last chunk never written", {"--flash-erased"}, whole.left(768), false},
        {"a length beyond what was written", {"--flash-erased"}, longer, false},
        {"a length that ends before its markers", {"--flash-erased"}, tooShort, false},
        {"no length marker", {"--flash-erased"}, pattern(1000, 3), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString socketPath = m_dir.filePath("adapter.sock");
        ASSERT_TRUE(start(kNoStartLine + QStringList{"--control", socketPath} + c.options));
        ControlClient control(socketPath);
        ASSERT_TRUE(control.connected());
        // Only the cases with bytes to write enter the bootloader; every case then leaves reset
        // with the firmware pins.
        if (!c.written.isEmpty()) {
            EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::cbusRequest(0xF4), BoardMode::Reset));
            EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::cbusRequest(0xFC), BoardMode::Bootloader));
            send(hex("7f"));
            ASSERT_EQ(readRaw(1, 3000), kAck);
            writeImage(c.written);
        }
        EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::cbusRequest(0xF0), BoardMode::Reset));
        EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::cbusRequest(0xF8), BoardMode::Normal));
        // A running firmware takes the sync byte as noise; a bootloader acknowledges it.
        send(hex("7f"));
        // A started firmware stays silent, so 300 ms is enough there; otherwise the bootloader's
        // ACK is waited for up to 3000 ms.
        EXPECT_EQ(readRaw(1, c.starts ? 300 : 3000), c.starts ? kNothing : kAck);
        if (c.starts) {
            // A started firmware must also answer an EMB version request.
            EXPECT_NE(mcuVersion(), "<no version answer>");
        }
        stop();
    }
}

TEST_F(ChassisSimBootloaderTest, GoRunsTheFirmwareFromTheFlash)
{
    const QString socketPath = m_dir.filePath("adapter.sock");
    ASSERT_TRUE(
        start(QStringList{"--boot", "--flash-erased", "--control", socketPath, "--log-line", "firmware up"}));
    ControlClient control(socketPath);
    ASSERT_TRUE(control.connected());
    send(hex("7f"));
    ASSERT_EQ(readRaw(1, 3000), kAck);
    writeImage(markedImage());
    // Go with the flash start address in one write: one ACK for the command and one for the
    // address.
    send(command(0x21) + address(kFlash));
    EXPECT_EQ(readRaw(2, 3000), kAck + kAck);
    // Go alone puts the board in normal mode, with no reset through the pins.
    EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::modeRequest(), BoardMode::Normal));
    // The firmware starts as after a reset: its log line, then it answers EMB frames.
    const QList<Reply> replies = takeReplies(1, 3000);
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies.first().data.mid(1), QByteArray("firmware up"));
    EXPECT_EQ(mcuVersion(), "MCU-4.5.6 / 2027-05-06 07:08:09");
}

TEST_F(ChassisSimBootloaderTest, UnpreparedAdapterRefusesPinsUntilPrepared)
{
    const QString socketPath = m_dir.filePath("adapter.sock");
    ASSERT_TRUE(start(kNoStartLine + QStringList{"--control", socketPath, "--adapter-unprepared"}));
    ControlClient control(socketPath);
    ASSERT_TRUE(control.connected());
    // The exchanges run in order, each depending on the state the earlier ones left: CBUS is
    // refused before PREPARE and again until the replug, MODE? answers throughout, and a second
    // PREPARE with ABCD replaces kstr.
    const struct
    {
        QByteArray request;
        QByteArray reply;
    } exchanges[] = {
        {"PREPARED?\n", "OK unprepared\n"},
        {"CBUS f4\n", "ERR adapter not prepared\n"},
        {"MODE?\n", "OK normal\n"},
        {"PREPARE\n", "ERR PREPARE needs a marker of four printable characters\n"},
        {"PREPARE kstrX\n", "ERR PREPARE needs a marker of four printable characters\n"},
        {"PREPARED?\n", "OK unprepared\n"},
        {SimAdapterProtocol::prepareRequest("kstr"), "OK prepared kstr\n"},
        {"MODE?\n", "OK normal\n"},
        {SimAdapterProtocol::preparedRequest(), "OK prepared kstr\n"},
        // As a real FT232R: the new EEPROM takes effect at the next enumeration only.
        {"CBUS f4\n", "ERR adapter needs a replug\n"},
        {SimAdapterProtocol::replugRequest(), "OK normal\n"},
        {"CBUS f4\n", "OK reset\n"},
        {SimAdapterProtocol::prepareRequest("ABCD"), "OK prepared ABCD\n"},
        {SimAdapterProtocol::preparedRequest(), "OK prepared ABCD\n"},
    };
    // Each reply is compared whole, with its newline.
    for (const auto &exchange : exchanges) {
        EXPECT_EQ(control.exchange(exchange.request).toStdString(), exchange.reply.toStdString())
            << exchange.request.constData();
    }
}

TEST_F(ChassisSimBootloaderTest, AdapterIsPreparedByDefault)
{
    const QString socketPath = m_dir.filePath("adapter.sock");
    ASSERT_TRUE(start(kNoStartLine + QStringList{"--control", socketPath}));
    ControlClient control(socketPath);
    ASSERT_TRUE(control.connected());
    // Without --adapter-unprepared the adapter reports prepared with the marker kstr and accepts
    // CBUS at once.
    EXPECT_EQ(control.exchange(SimAdapterProtocol::preparedRequest()), QByteArray("OK prepared kstr\n"));
    EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::cbusRequest(0xF4), BoardMode::Reset));
    // The port it serves, by its pty path.
    EXPECT_EQ(control.exchange(SimAdapterProtocol::portRequest()),
              "OK " + QFile::encodeName(m_slavePath) + "\n");
}

} // namespace

#endif // KESTREL_HAS_SIM
