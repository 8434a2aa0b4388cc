#include "datamodel/timingcalculator.h"

#include "datamodel/timingtables.h"

#include <QDebug>

#include <cmath>
#include <limits>

namespace {

// Reduced-blanking parameters. The width is used as it is (no rounding to 8-pixel cells):
// the card takes any even width.
constexpr int kHBlanking = 160;
constexpr int kHFrontPorch = 48;
constexpr int kHSync = 32;
constexpr double kMinVBlankingUs = 460.0;
constexpr int kVFrontPorch = 3;
constexpr int kMinVBackPorch = 6;
constexpr double kClockStepMHz = 0.25;

// Rates beyond this are refused before any arithmetic; no output runs near it.
constexpr float kMaxFrameRate = 10000.0f;

constexpr quint32 kMaxField = 0xFFFF;

int cvtVSync(int width, int height)
{
    // Exact equality on purpose: 1366x768 is no listed ratio and gets the generic 10.
    const struct
    {
        int num;
        int den;
        int vSync;
    } ratios[] = {{4, 3, 4}, {16, 9, 5}, {16, 10, 6}, {5, 4, 7}, {15, 9, 7}};
    const qint64 h = height;
    for (const auto &r : ratios) {
        if (width == h * r.num / r.den)
            return r.vSync;
    }
    return 10;
}

// Pixel clock of the reduced-blanking timing at f thousandths of a hertz. Where no such
// timing exists (the rate leaves no time for the minimum blanking) it is above any limit,
// which keeps the clock rising with f for the searches below.
double clockAt(quint64 f, int width, int height)
{
    if (f == 0)
        return 0.0;
    CvtTiming t;
    if (!TimingCalculator::cvtReducedBlanking(width, height, double(f) / 1000.0, t))
        return std::numeric_limits<double>::infinity();
    return std::trunc(double(t.hTotal) * double(t.vTotal) * (double(f) / 1000.0));
}

// First guess of the search, in thousandths of a hertz: the limit over a typical
// reduced-blanking raster.
quint64 startRate(quint32 limit, int width, int height)
{
    return quint64(double(limit) / (double(width) + kHBlanking) / (double(height) + 62.0) * 1000.0);
}

constexpr quint64 kSteps[] = {1000, 100, 10, 1};

void fillFromSlot(const TimingSlot &slot, float frameRate, TimingResult &r)
{
    const int hBlanking = slot.hFrontPorch + slot.hSync + slot.hBackPorch;
    const int vBlanking = slot.vFrontPorch + slot.vSync + slot.vBackPorch;
    r.hBlanking = quint16(hBlanking);
    r.hSync = slot.hSync;
    r.hFrontPorch = quint16(hBlanking - (slot.hSync + slot.hBackPorch));
    r.vBlanking = quint16(vBlanking);
    r.vSync = slot.vSync;
    r.vFrontPorch = quint16(vBlanking - (slot.vSync + slot.vBackPorch));
    r.hActive = quint16(slot.hTotal - hBlanking);
    r.vActive = quint16(slot.vTotal - vBlanking);
    // Single precision with the requested rate, not the row's whole-hertz rate: 59.94 Hz
    // on the 60 Hz row gives the 59.94 Hz clock.
    r.pixelClock = quint32(float(slot.hTotal) * float(slot.vTotal) * frameRate);
}

void fillFromFixedRate(const FixedRateRow &row, float frameRate, TimingResult &r)
{
    r.hBlanking = row.hBlanking;
    r.hSync = row.hSync;
    r.hFrontPorch = quint16(row.hBlanking - row.hSyncBackPorch);
    r.vBlanking = row.vBlanking;
    r.vSync = row.vSync;
    r.vFrontPorch = quint16(row.vBlanking - row.vSyncBackPorch);
    r.hActive = quint16(row.hTotal - row.hBlanking);
    r.vActive = quint16(row.vTotal - row.vBlanking);
    r.pixelClock = quint32(float(row.hTotal) * float(row.vTotal) * frameRate);
}

} // namespace

int TimingCalculator::calcTiming(int standard, int width, int height, float frameRate, TimingResult &result)
{
    if (standard != StandardComputed && standard != StandardTables && standard != StandardSdi &&
        standard != StandardAny) {
        qDebug() << "calcTiming: unknown standard" << standard;
        return 1;
    }
    // Zero sizes would otherwise meet the all-zero empty slots of the tables.
    if (width <= 0 || height <= 0 || quint32(width) > kMaxField || quint32(height) > kMaxField ||
        !std::isfinite(frameRate) || frameRate <= 0.0f || frameRate > kMaxFrameRate) {
        qDebug() << "calcTiming: no timing for" << width << "x" << height << "at" << frameRate;
        return 1;
    }

    const int wholeRate = int(frameRate + 0.5f);
    if (standard == StandardSdi) {
        const TimingSlot *slot =
            TimingTables::findMode(TimingTables::timingTableSdi(), width, height, wholeRate);
        if (!slot) {
            qDebug() << "calcTiming: no SDI mode" << width << "x" << height << "at" << frameRate;
            return 1;
        }
        fillFromSlot(*slot, frameRate, result);
        return 0;
    }

    if (standard == StandardAny || standard == StandardTables) {
        if (const FixedRateRow *row = TimingTables::findFixedRate(width, height, int(frameRate * 10.0f))) {
            fillFromFixedRate(*row, frameRate, result);
            return 0;
        }
        const TimingSlot *slot =
            TimingTables::findMode(TimingTables::timingTableGeneral(), width, height, wholeRate);
        if (slot) {
            fillFromSlot(*slot, frameRate, result);
            return 0;
        }
        if (standard == StandardTables) {
            qDebug() << "calcTiming: no preset mode" << width << "x" << height << "at" << frameRate;
            return 1;
        }
    }

    CvtTiming cvt;
    if (!cvtReducedBlanking(width, height, frameRate, cvt)) {
        qDebug() << "calcTiming: no reduced-blanking timing for" << width << "x" << height << "at"
                 << frameRate;
        return 1;
    }
    const double clockHz = cvt.pixelClockMHz * 1000000.0;
    if (clockHz > double(std::numeric_limits<quint32>::max())) {
        qDebug() << "calcTiming: pixel clock out of range for" << width << "x" << height << "at" << frameRate;
        return 1;
    }
    result.hActive = quint16(width);
    result.hBlanking = kHBlanking;
    result.hFrontPorch = kHFrontPorch;
    result.hSync = kHSync;
    result.vActive = quint16(height);
    result.vBlanking = quint16(cvt.vTotal - quint32(height));
    result.vFrontPorch = kVFrontPorch;
    result.vSync = quint16(cvt.vSync);
    result.pixelClock = quint32(clockHz);
    return 0;
}

bool TimingCalculator::cvtReducedBlanking(int width, int height, double frameRate, CvtTiming &timing)
{
    if (width <= 0 || height <= 0 || !std::isfinite(frameRate) || frameRate <= 0.0)
        return false;
    const int vSync = cvtVSync(width, height);
    const double framePeriodUs = 1000000.0 / frameRate;
    if (framePeriodUs <= kMinVBlankingUs)
        return false;
    const double linePeriodUs = (framePeriodUs - kMinVBlankingUs) / height;
    const double minLines = kVFrontPorch + vSync + kMinVBackPorch;
    const double blankingLines = std::max(std::floor(kMinVBlankingUs / linePeriodUs) + 1.0, minLines);
    const double vTotal = blankingLines + height;
    const quint32 hTotal = quint32(width) + kHBlanking;
    if (vTotal > kMaxField || hTotal > kMaxField)
        return false;
    timing.hTotal = hTotal;
    timing.vTotal = quint32(vTotal);
    timing.vSync = quint32(vSync);
    timing.pixelClockMHz =
        kClockStepMHz * std::floor(frameRate * timing.vTotal * timing.hTotal / 1000000.0 / kClockStepMHz);
    return true;
}

float TimingCalculator::snapFrameRate(int rate100)
{
    // The 1000/1001 rates arrive a hundredth or two low after truncation.
    const struct
    {
        int from;
        int to;
    } fractional[] = {{2396, 2398}, {2995, 2997}, {4793, 4795}, {5992, 5994}, {7191, 7193}, {11986, 11988}};
    for (const auto &f : fractional) {
        if (rate100 >= f.from && rate100 <= f.to)
            return float(f.to);
    }
    int whole = (rate100 / 100) * 100;
    if (rate100 % 100 >= 50)
        whole += 100;
    return float(whole);
}

QString TimingCalculator::frameRateText(int rate100)
{
    return QString::number(snapFrameRate(rate100) / 100.0f, 'g', 6);
}

quint32 TimingCalculator::maxFrameRateForClock(quint32 maxClock, int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    const double limit = maxClock;
    quint64 f = startRate(maxClock, width, height);
    if (clockAt(f, width, height) > limit) {
        for (const quint64 step : kSteps) {
            while (f > 0 && clockAt(f, width, height) > limit)
                f = f > step ? f - step : 0;
            if (step != 1)
                f += step;
        }
        // The last raise above is skipped, so f is within the limit unless it reached 0.
    } else {
        for (const quint64 step : kSteps) {
            while (clockAt(f + step, width, height) <= limit)
                f += step;
        }
    }
    return quint32(f / 10);
}

quint32 TimingCalculator::minFrameRateForClock(quint32 minClock, int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    const double limit = minClock;
    quint64 f = startRate(minClock, width, height);
    if (clockAt(f, width, height) < limit) {
        for (const quint64 step : kSteps) {
            while (clockAt(f, width, height) < limit)
                f += step;
            if (step != 1)
                f -= step;
        }
    } else {
        for (const quint64 step : kSteps) {
            while (f >= step && clockAt(f - step, width, height) >= limit)
                f -= step;
        }
    }
    return quint32((f + 9) / 10);
}

QStringList TimingCalculator::frameRateChoices(OutputChoices::CardClass cardClass, int splitMode,
                                               OutputChoices::OutputMode mode, int width, int height)
{
    if (cardClass == OutputChoices::CardClass::None)
        return {};
    const OutputChoices::ClockWindow window = OutputChoices::clockWindow(cardClass, mode, splitMode);
    const quint32 low = minFrameRateForClock(window.minimum, width, height) / 100;
    const quint32 high = maxFrameRateForClock(window.maximum, width, height) / 100;
    // SDI carries 47.95 and 48 Hz only in the DCI widths.
    const bool sdiDciRates = (width == 2048 && height == 1080) || (width == 4096 && height == 2160);

    QStringList choices;
    for (const QString &entry : OutputChoices::frameRatesFor(cardClass)) {
        if (cardClass == OutputChoices::CardClass::Sdi && !sdiDciRates &&
            (entry == QLatin1String("48") || entry == QLatin1String("47.95")))
            continue;
        const double value = entry.toDouble();
        if (value >= low && value <= high)
            choices << entry;
    }
    return choices;
}

bool TimingCalculator::advancedTimingValid(int hFrontPorch, int hSync, int hBackPorch, int vFrontPorch,
                                           int vSync, int vBackPorch)
{
    const auto within = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    return within(hBackPorch, 16, 4063) && within(vBackPorch, 1, 4090) && within(vFrontPorch, 1, 63) &&
           within(hFrontPorch, 16, 1023) && within(vSync, 1, 63) && within(hSync, 16, 1023);
}
