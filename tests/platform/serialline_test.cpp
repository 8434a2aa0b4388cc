// The line state the serial layer writes for each setting: termios2 flags checked bit by
// bit against the kernel's values written out here (Linux, x86_64 and arm64 share them).
// A pseudo-terminal drops parity, so the simulator tests cannot see these.
#include "platform/serialline.h"

#include <gtest/gtest.h>

namespace {

// The bits, as <asm/termbits.h> defines them.
constexpr quint32 IGNBRK_ = 0x1, BRKINT_ = 0x2, IGNPAR_ = 0x4, PARMRK_ = 0x8, INPCK_ = 0x10, ISTRIP_ = 0x20,
                  INLCR_ = 0x40, IGNCR_ = 0x80, ICRNL_ = 0x100, IXON_ = 0x400, IXANY_ = 0x800,
                  IXOFF_ = 0x1000;
constexpr quint32 OPOST_ = 0x1;
constexpr quint32 ISIG_ = 0x1, ICANON_ = 0x2, ECHO_ = 0x8, ECHONL_ = 0x40, IEXTEN_ = 0x8000;
constexpr quint32 CBAUD_ = 0x100F, BOTHER_ = 0x1000, IBAUD_ = CBAUD_ << 16, IBOTHER_ = BOTHER_ << 16;
constexpr quint32 CSIZE_ = 0x30, CS7_ = 0x20, CS8_ = 0x30, CSTOPB_ = 0x40, CREAD_ = 0x80, PARENB_ = 0x100,
                  PARODD_ = 0x200, CLOCAL_ = 0x800, CRTSCTS_ = 0x80000000;

// A terminal as the system hands it out: 38400 baud, cooked, echoing, with flow control.
SerialLine::LineState cooked()
{
    SerialLine::LineState s;
    s.iflag = ICRNL_ | IXON_ | IXOFF_ | BRKINT_ | ISTRIP_;
    s.oflag = OPOST_ | 0x4 /* ONLCR */;
    s.cflag = 0xF /* B38400 */ | CS7_ | CREAD_ | 0x400 /* HUPCL */ | CRTSCTS_ | PARODD_;
    s.lflag = ISIG_ | ICANON_ | ECHO_ | ECHONL_ | IEXTEN_;
    s.ispeed = 38400;
    s.ospeed = 38400;
    return s;
}

TEST(SerialLineTest, LineStateOfEachMode)
{
    const struct
    {
        const char *name;
        SerialLine::Settings settings;
        quint32 cflagSet;
        quint32 cflagClear;
        quint32 iflagSet;
        quint32 iflagClear;
    } cases[] = {
        // Normal mode: 1048576 baud 8N1.
        {"8N1 1048576",
         {1048576, 8, 0, 0},
         BOTHER_ | IBOTHER_ | CS8_ | CREAD_ | CLOCAL_,
         PARENB_ | PARODD_ | CSTOPB_ | CRTSCTS_ | (CBAUD_ & ~BOTHER_) | (IBAUD_ & ~IBOTHER_),
         IGNPAR_,
         INPCK_ | IXON_ | IXOFF_ | IXANY_ | ISTRIP_ | ICRNL_},
        // Bootloader mode: 115200 8E1, parity checked on input, all eight bits kept.
        {"8E1 115200",
         {115200, 8, 2, 0},
         BOTHER_ | IBOTHER_ | CS8_ | PARENB_ | CREAD_ | CLOCAL_,
         PARODD_ | CSTOPB_ | CRTSCTS_,
         INPCK_,
         IGNPAR_ | PARMRK_ | ISTRIP_ | IXON_ | IXOFF_ | IXANY_},
        {"8O2 9600", {9600, 8, 1, 2}, CS8_ | PARENB_ | PARODD_ | CSTOPB_, CRTSCTS_, INPCK_, IGNPAR_},
        {"7N1", {57600, 7, 0, 0}, CS7_, CS8_ & ~CS7_, IGNPAR_, INPCK_},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SerialLine::LineState state = cooked();
        QString error;
        ASSERT_TRUE(SerialLine::computeLineState(c.settings, &state, &error)) << qPrintable(error);
        EXPECT_EQ(state.cflag & c.cflagSet, c.cflagSet);
        EXPECT_EQ(state.cflag & c.cflagClear, 0u);
        EXPECT_EQ(state.cflag & CSIZE_, c.cflagSet & CSIZE_);
        EXPECT_EQ(state.iflag & c.iflagSet, c.iflagSet);
        EXPECT_EQ(state.iflag & c.iflagClear, 0u);
        EXPECT_EQ(state.ispeed, c.settings.baudRate);
        EXPECT_EQ(state.ospeed, c.settings.baudRate);
        // Raw bytes both ways.
        EXPECT_EQ(state.oflag & OPOST_, 0u);
        EXPECT_EQ(state.lflag & (ISIG_ | ICANON_ | ECHO_ | ECHONL_ | IEXTEN_), 0u);
        EXPECT_EQ(state.iflag & (IGNBRK_ | INLCR_ | IGNCR_), 0u);
    }
}

TEST(SerialLineTest, OutOfRangeValuesAreRefusedAndChangeNothing)
{
    const struct
    {
        SerialLine::Settings settings;
        const char *error;
    } cases[] = {
        {{0, 8, 0, 0}, "invalid baud_rate value"},
        {{115200, 8, 3, 0}, "invalid parity value"},
        {{115200, 8, 0, 3}, "invalid stop_bits value"},
        {{115200, 4, 0, 0}, "invalid character_size value"},
        {{115200, 9, 0, 0}, "invalid character_size value"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        SerialLine::LineState state = cooked();
        QString error;
        EXPECT_FALSE(SerialLine::computeLineState(c.settings, &state, &error));
        EXPECT_EQ(error, QLatin1String(c.error));
        EXPECT_EQ(state.cflag, cooked().cflag);
        EXPECT_EQ(state.iflag, cooked().iflag);
    }
}

TEST(SerialLineTest, OneAndAHalfStopBitsLeaveTheStopBitsAlone)
{
    for (quint32 before : {0u, CSTOPB_}) {
        SerialLine::LineState state = cooked();
        state.cflag = (state.cflag & ~CSTOPB_) | before;
        ASSERT_TRUE(SerialLine::computeLineState({115200, 8, 0, 1}, &state, nullptr));
        EXPECT_EQ(state.cflag & CSTOPB_, before);
    }
}

} // namespace
