// The timing calculator: table lookups, the reduced-blanking formula, frame-rate snapping
// and the frame-rate range a pixel-clock window allows.
#include "datamodel/outputchoices.h"
#include "datamodel/timingcalculator.h"
#include "support/messagecapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using CardClass = OutputChoices::CardClass;
using OutputMode = OutputChoices::OutputMode;

struct Expected
{
    quint32 pixelClock;
    int h[4]; // front porch, sync, back porch, total
    int v[4];
};

void expectTiming(const TimingResult &r, int width, int height, const Expected &e)
{
    EXPECT_EQ(r.hActive, width);
    EXPECT_EQ(r.vActive, height);
    EXPECT_EQ(r.hFrontPorch, e.h[0]);
    EXPECT_EQ(r.hSync, e.h[1]);
    EXPECT_EQ(r.hBackPorch(), e.h[2]);
    EXPECT_EQ(r.hTotal(), e.h[3]);
    EXPECT_EQ(r.vFrontPorch, e.v[0]);
    EXPECT_EQ(r.vSync, e.v[1]);
    EXPECT_EQ(r.vBackPorch(), e.v[2]);
    EXPECT_EQ(r.vTotal(), e.v[3]);
    EXPECT_EQ(r.pixelClock, e.pixelClock);
}

// Which source answers a request shows in the values: fixed-rate rows, table rows
// (including the frame-line interlaced rows that precede the progressive 1080-line ones),
// or the formula.
TEST(TimingCalculatorTest, CalcTimingPicksTheRightSource)
{
    struct Case
    {
        const char *what;
        int standard;
        int width;
        int height;
        float rate;
        Expected e;
    };
    // clang-format off
    const Case cases[] = {
        {"fixed-rate row 17", 15, 1920, 1080, 60.0f, {148500000, {88, 44, 148, 2200}, {4, 5, 36, 1125}}},
        {"fixed-rate row 18", 15, 1920, 1200, 60.0f, {154128000, {48, 32, 80, 2080}, {3, 6, 26, 1235}}},
        {"fixed-rate row 19", 15, 2048, 1152, 60.0f, {162000000, {26, 80, 96, 2250}, {1, 3, 44, 1200}}},
        {"fixed-rate row 21", 1, 3840, 2160, 60.0f, {594000000, {176, 88, 296, 4400}, {8, 10, 72, 2250}}},
        {"50 Hz: general row 96", 15, 1920, 1080, 50.0f, {148500000, {528, 44, 148, 2640}, {4, 5, 36, 1125}}},
        {"row 9, not 99", 15, 1920, 1080, 120.0f, {296736000, {88, 44, 148, 2200}, {4, 10, 30, 1124}}},
        {"row 8, not 98", 15, 1920, 1080, 100.0f, {296736000, {528, 44, 148, 2640}, {4, 10, 30, 1124}}},
        {"row 7", 15, 1920, 1080, 96.0f, {296736000, {371, 88, 371, 2750}, {4, 10, 30, 1124}}},
        // Key 20 has no fixed-rate row.
        {"general row 70", 15, 1600, 1200, 60.0f, {162000000, {64, 192, 304, 2160}, {1, 3, 46, 1250}}},
        {"rounded rate", 1, 1024, 768, 59.6f,
         {quint32(1344.0f * 806.0f * 59.6f), {24, 136, 160, 1344}, {3, 6, 29, 806}}},
        {"SDI row 41", 2, 1280, 720, 60.0f, {74250000, {110, 40, 220, 1650}, {5, 5, 20, 750}}},
        {"SDI row 111", 2, 2048, 1080, 48.0f, {148500000, {510, 44, 148, 2750}, {4, 5, 36, 1125}}},
        {"SDI row 97", 2, 1920, 1080, 60.0f, {148500000, {88, 44, 148, 2200}, {4, 5, 36, 1125}}},
        // The general table has no 1280-wide 720-line row.
        {"formula fallback", 15, 1280, 720, 60.0f, {64000000, {48, 32, 80, 1440}, {3, 5, 13, 741}}},
        {"formula only", 0, 1920, 1080, 60.0f, {138500000, {48, 32, 80, 2080}, {3, 5, 23, 1111}}},
        {"no listed ratio", 0, 1366, 768, 60.0f, {72250000, {48, 32, 80, 1526}, {3, 10, 9, 790}}},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TimingResult r;
        ASSERT_EQ(TimingCalculator::calcTiming(c.standard, c.width, c.height, c.rate, r), 0);
        expectTiming(r, c.width, c.height, c.e);
    }
}

TEST(TimingCalculatorTest, FractionalRatesTakeTheWholeRateRowWithTheirOwnClock)
{
    TimingResult r;
    ASSERT_EQ(TimingCalculator::calcTiming(15, 1920, 1080, 59.94f, r), 0);
    EXPECT_EQ(r.hTotal(), 2200);
    EXPECT_EQ(r.vTotal(), 1125);
    // trunc(2 475 000 x 59.94) in single precision: within a float step of 148 351 500.
    EXPECT_EQ(r.pixelClock, quint32(2200.0f * 1125.0f * 59.94f));
    EXPECT_NEAR(double(r.pixelClock), 148351500.0, 16.0);

    // The SDI table is looked up by the rounded rate, the clock follows the asked rate.
    ASSERT_EQ(TimingCalculator::calcTiming(2, 3840, 2160, 23.98f, r), 0);
    EXPECT_EQ(r.hTotal(), 5500);
    EXPECT_NEAR(double(r.pixelClock), 5500.0 * 2250.0 * 23.98, 64.0);
}

TEST(TimingCalculatorTest, FailuresLeaveTheResultAlone)
{
    struct Case
    {
        const char *what;
        int standard;
        int width;
        int height;
        float rate;
    };
    const Case cases[] = {
        {"no SDI row at 48 Hz", 2, 1280, 720, 48.0f},
        {"no SDI row for a PC mode", 2, 1024, 768, 60.0f},
        {"tables only, none matches", 1, 1280, 720, 60.0f},
        {"unknown standard", 3, 1920, 1080, 60.0f},
        {"unknown standard 14", 14, 1920, 1080, 60.0f},
        {"zero size would meet an empty slot", 15, 0, 0, 0.2f},
        {"zero size on the SDI table", 2, 0, 0, 0.0f},
        {"zero rate", 15, 1920, 1080, 0.0f},
        {"negative rate", 0, 1920, 1080, -60.0f},
        {"not a number", 15, 1920, 1080, std::numeric_limits<float>::quiet_NaN()},
        {"infinite rate", 15, 1920, 1080, std::numeric_limits<float>::infinity()},
        {"no time left for blanking", 0, 640, 480, 5000.0f},
        {"negative width", 15, -1920, 1080, 60.0f},
        {"width beyond the 16-bit fields", 0, 70000, 1080, 60.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TimingResult r;
        r.pixelClock = 12345;
        r.hActive = 77;
        MessageCapture log;
        EXPECT_EQ(TimingCalculator::calcTiming(c.standard, c.width, c.height, c.rate, r), 1);
        EXPECT_EQ(log.startingWith(QStringLiteral("calcTiming: ")).size(), 1);
        EXPECT_EQ(r.pixelClock, 12345u);
        EXPECT_EQ(r.hActive, 77);
    }
}

// Reference values from an independent CVT calculator (edid-decode --cvt ...,rb=1). It
// rounds the width to 8-pixel cells for the clock, which this formula does not: 1366x768
// gives 72.25 MHz here where it gives 72.0. Then the aspect-ratio rule's exact equality.
TEST(TimingCalculatorTest, ReducedBlanking)
{
    struct Case
    {
        int width;
        int height;
        double rate;
        quint32 hTotal;
        quint32 vTotal;
        quint32 vSync;
        double clockMHz;
    };
    const Case cases[] = {
        {1280, 720, 60, 1440, 741, 5, 64.0},     {1920, 1080, 60, 2080, 1111, 5, 138.5},
        {1600, 1200, 60, 1760, 1235, 4, 130.25}, {1024, 768, 75, 1184, 796, 4, 70.5},
        {2560, 1600, 60, 2720, 1646, 6, 268.5},  {1920, 1200, 120, 2080, 1271, 6, 317.0},
        {1280, 1024, 60, 1440, 1054, 7, 91.0},   {1920, 1152, 50, 2080, 1180, 7, 122.5},
        {1366, 768, 60, 1526, 790, 10, 72.25},   {4096, 2160, 30, 4256, 2191, 10, 279.5},
        {3840, 2160, 60, 4000, 2222, 5, 533.25}, {3840, 1080, 60, 4000, 1111, 10, 266.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "@" << c.rate);
        CvtTiming t;
        ASSERT_TRUE(TimingCalculator::cvtReducedBlanking(c.width, c.height, c.rate, t));
        EXPECT_EQ(t.hTotal, c.hTotal);
        EXPECT_EQ(t.vTotal, c.vTotal);
        EXPECT_EQ(t.vSync, c.vSync);
        EXPECT_DOUBLE_EQ(t.pixelClockMHz, c.clockMHz);
    }

    // Width against floor(height x ratio), in the order 4:3, 16:9, 16:10, 5:4, 15:9.
    const struct
    {
        int width;
        int height;
        quint32 vSync;
    } ratios[] = {{1400, 1050, 4}, {1365, 768, 5}, {1366, 768, 10}, {1364, 768, 10}, {1680, 1050, 6},
                  {1800, 1080, 7}, {1000, 800, 7}, {1600, 1000, 6}, {801, 600, 10},  {1279, 720, 10}};
    for (const auto &r : ratios) {
        CvtTiming t;
        ASSERT_TRUE(TimingCalculator::cvtReducedBlanking(r.width, r.height, 60.0, t));
        EXPECT_EQ(t.vSync, r.vSync) << r.width << "x" << r.height;
        // The minimum vertical blanking never undercuts front porch + sync + back porch.
        EXPECT_GE(t.vTotal - quint32(r.height), 3 + t.vSync + 6);
    }

    CvtTiming t;
    EXPECT_FALSE(TimingCalculator::cvtReducedBlanking(1920, 1080, 0.0, t));
    EXPECT_FALSE(TimingCalculator::cvtReducedBlanking(1920, 0, 60.0, t));
    EXPECT_FALSE(TimingCalculator::cvtReducedBlanking(0, 1080, 60.0, t));
    EXPECT_FALSE(TimingCalculator::cvtReducedBlanking(1920, 1080, 2200.0, t)); // frame shorter than 460 us
}

TEST(TimingCalculatorTest, SnapFrameRate)
{
    const struct
    {
        int in;
        float out;
    } cases[] = {{5994, 5994}, {5999, 6000}, {5949, 5900}, {2396, 2398},   {2397, 2398},   {2398, 2398},
                 {2399, 2400}, {2995, 2997}, {2994, 3000}, {4793, 4795},   {4796, 4800},   {5992, 5994},
                 {5991, 6000}, {7191, 7193}, {7194, 7200}, {11986, 11988}, {11989, 12000}, {6050, 6100},
                 {6049, 6000}, {0, 0},       {49, 0},      {50, 100}};
    for (const auto &c : cases)
        EXPECT_EQ(TimingCalculator::snapFrameRate(c.in), c.out) << c.in;
}

// A rate written as trunc(rate x 100) reads back as the entry it came from, even where the
// truncation loses a hundredth.
TEST(TimingCalculatorTest, FrameRateTextRoundTripsEveryListEntry)
{
    for (const QString &entry : OutputChoices::frameRatesFull()) {
        const int single = int(entry.toFloat() * 100.0f);
        const int truncated = int(entry.toDouble() * 100.0 - 0.01);
        EXPECT_EQ(TimingCalculator::frameRateText(single), entry);
        EXPECT_EQ(TimingCalculator::frameRateText(truncated), entry) << truncated;
    }
}

// Pixel clock at f thousandths of a hertz, as the search defines it.
double clockAt(quint64 f, int width, int height)
{
    CvtTiming t;
    if (!TimingCalculator::cvtReducedBlanking(width, height, double(f) / 1000.0, t))
        return std::numeric_limits<double>::infinity();
    return std::trunc(double(t.hTotal) * double(t.vTotal) * (double(f) / 1000.0));
}

// The result is the last hundredth inside the limit (maximum) or the first that reaches it
// (minimum). The cases cover both directions of the search from its first guess.
TEST(TimingCalculatorTest, FrameRateRangeForClock)
{
    const struct
    {
        quint32 limit;
        int width;
        int height;
    } cases[] = {{594000000, 3840, 2160}, {25000000, 3840, 2160},  {100000000, 1280, 960},
                 {594000000, 1280, 960},  {330000000, 4096, 1280}, {50000000, 640, 1440},
                 {600000000, 7680, 1080}, {495000000, 1920, 3240}, {75000000, 5760, 1080},
                 {600000000, 800, 600},   {100000000, 2560, 640}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.limit << " " << c.width << "x" << c.height);
        const quint64 high = TimingCalculator::maxFrameRateForClock(c.limit, c.width, c.height);
        EXPECT_LE(clockAt(high * 10, c.width, c.height), c.limit);
        EXPECT_GT(clockAt((high + 1) * 10, c.width, c.height), c.limit);

        const quint64 low = TimingCalculator::minFrameRateForClock(c.limit, c.width, c.height);
        ASSERT_GT(low, 0u);
        EXPECT_GE(clockAt(low * 10, c.width, c.height), c.limit);
        EXPECT_LT(clockAt((low - 1) * 10, c.width, c.height), c.limit);
        EXPECT_GE(high + 1, low);
    }

    // A 4K raster at 594 MHz tops out at about 66.6 Hz.
    const quint32 top = TimingCalculator::maxFrameRateForClock(594000000, 3840, 2160);
    EXPECT_GE(top, 6650u);
    EXPECT_LE(top, 6670u);

    EXPECT_EQ(TimingCalculator::maxFrameRateForClock(0, 1920, 1080), 0u);
    EXPECT_EQ(TimingCalculator::maxFrameRateForClock(1000, 1920, 1080), 0u); // not even 0.01 Hz fits
    EXPECT_EQ(TimingCalculator::minFrameRateForClock(0, 1920, 1080), 0u);
    EXPECT_EQ(TimingCalculator::maxFrameRateForClock(594000000, 0, 1080), 0u);
    EXPECT_EQ(TimingCalculator::minFrameRateForClock(25000000, 1920, -1), 0u);
}

TEST(TimingCalculatorTest, FrameRateChoices)
{
    const QStringList full = OutputChoices::frameRatesFull();
    const QStringList to60 = OutputChoices::frameRatesTo60();
    const struct
    {
        const char *what;
        CardClass cardClass;
        int split;
        OutputMode mode;
        int width;
        int height;
        QStringList expected;
    } cases[] = {
        {"4K card stops below 66.6 Hz", CardClass::Card4K, -1, OutputMode::Mode4K, 3840, 2160,
         full.mid(0, 11)},
        {"SDI 1080 without the DCI rates",
         CardClass::Sdi,
         -1,
         OutputMode::Mode4K,
         1920,
         1080,
         {"23.98", "24", "25", "29.97", "30", "50", "59.94", "60"}},
        {"SDI 2048x1080 with them", CardClass::Sdi, -1, OutputMode::Mode4K, 2048, 1080,
         OutputChoices::frameRatesSdi()},
        {"SDI 4096x2160 with them", CardClass::Sdi, -1, OutputMode::Mode4K, 4096, 2160,
         OutputChoices::frameRatesSdi()},
        {"DVI at 100 MHz minimum",
         CardClass::Dvi,
         -1,
         OutputMode::Mode4K,
         1280,
         960,
         {"70", "71.93", "72", "75", "85", "100", "119.88"}},
        {"HDMI 2K like DVI",
         CardClass::Hdmi2K,
         -1,
         OutputMode::Mode2K,
         1280,
         960,
         {"70", "71.93", "72", "75", "85", "100", "119.88"}},
        {"multi-output 4K mode", CardClass::MultiOutput, -1, OutputMode::Mode4K, 3840, 2160, to60},
        {"multi-output 2K mode, no split", CardClass::MultiOutput, -1, OutputMode::Mode2K, 3840, 2160, to60},
        {"split 1x4 minimum 100 MHz",
         CardClass::MultiOutput,
         1,
         OutputMode::Mode2K,
         2560,
         640,
         {"56", "59.94", "60"}},
        {"split 1x2 maximum 330 MHz", CardClass::MultiOutput, 3, OutputMode::Mode2K, 4096, 1280,
         to60.mid(0, 9)},
        {"split mode ignored in 4K mode", CardClass::MultiOutput, 3, OutputMode::Mode4K, 4096, 1280, to60},
        {"no class, no entries", CardClass::None, -1, OutputMode::Mode4K, 1920, 1080, {}},
        {"no size, no entries", CardClass::Card4K, -1, OutputMode::Mode4K, 0, 0, {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TimingCalculator::frameRateChoices(c.cardClass, c.split, c.mode, c.width, c.height),
                  c.expected)
            << c.what << ": "
            << TimingCalculator::frameRateChoices(c.cardClass, c.split, c.mode, c.width, c.height)
                   .join(QLatin1Char(' '))
                   .toStdString();
    }
}

TEST(TimingCalculatorTest, AdvancedTimingLimits)
{
    // hFrontPorch, hSync, hBackPorch, vFrontPorch, vSync, vBackPorch
    EXPECT_TRUE(TimingCalculator::advancedTimingValid(48, 32, 80, 3, 5, 23));
    EXPECT_TRUE(TimingCalculator::advancedTimingValid(16, 16, 16, 1, 1, 1));
    EXPECT_TRUE(TimingCalculator::advancedTimingValid(1023, 1023, 4063, 63, 63, 4090));
    const int bad[][6] = {
        {1024, 32, 80, 3, 5, 23}, {15, 32, 80, 3, 5, 23}, {48, 1024, 80, 3, 5, 23}, {48, 15, 80, 3, 5, 23},
        {48, 32, 4064, 3, 5, 23}, {48, 32, 15, 3, 5, 23}, {48, 32, 80, 64, 5, 23},  {48, 32, 80, 0, 5, 23},
        {48, 32, 80, 3, 64, 23},  {48, 32, 80, 3, 0, 23}, {48, 32, 80, 3, 5, 4091}, {48, 32, 80, 3, 5, 0},
    };
    for (const auto &b : bad)
        EXPECT_FALSE(TimingCalculator::advancedTimingValid(b[0], b[1], b[2], b[3], b[4], b[5]))
            << b[0] << " " << b[1] << " " << b[2] << " " << b[3] << " " << b[4] << " " << b[5];
}

} // namespace
