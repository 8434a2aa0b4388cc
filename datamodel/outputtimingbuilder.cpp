#include "datamodel/outputtimingbuilder.h"

#include "datamodel/timingcalculator.h"

#include <cmath>

namespace {

using CardClass = OutputChoices::CardClass;

constexpr int TwoKMode = 0;
constexpr quint32 Mhz = 1000000;
constexpr int ClockUnit = 10000; // the record's pixel clock counts 10 kHz
constexpr int ClockStep = 25;    // preset clocks are multiples of 250 kHz

qint32 presetClock(double hTotal, double vTotal, double rate)
{
    const qint64 units = qint64(hTotal * vTotal * rate / ClockUnit);
    return qint32(ClockStep * (units / ClockStep));
}

} // namespace

OutputTimingBuilder::Outcome OutputTimingBuilder::build(const Request &r)
{
    Outcome out;
    EdidDataModel &e = out.edid;
    int width = r.width;
    int height = r.height;
    if (r.kind == Kind::Custom) {
        width = width / 4 * 4;
        if (r.outputMode == TwoKMode)
            height = height / 2 * 2;
    }

    TimingResult t;
    const int standard = r.sdiCard ? TimingCalculator::StandardSdi : TimingCalculator::StandardAny;
    if (TimingCalculator::calcTiming(standard, width, height, float(r.frameRate), t) != 0) {
        out.status = Status::NoTiming;
        out.message = QStringLiteral("no timing for %1x%2 at %3 Hz").arg(width).arg(height).arg(r.frameRate);
        return out;
    }
    width = t.hActive;
    height = t.vActive;

    e.timingHead = 0;
    e.cardNumber = r.cardNumber;
    e.frameRate100 = qint32(r.frameRate * 100);
    if (r.outputMode == 0 || r.outputMode == 2)
        e.outputMode = r.outputMode;
    e.hPolarity = r.hPositive ? 1 : 0;
    e.vPolarity = r.vPositive ? 1 : 0;
    e.hActive = width;
    e.vActive = height;
    e.hFrontPorch = t.hFrontPorch;
    e.hSync = t.hSync;
    e.hBackPorch = t.hBackPorch();
    e.vFrontPorch = t.vFrontPorch;
    e.vSync = t.vSync;
    e.vBackPorch = t.vBackPorch();
    e.spare6 = e.spare10 = e.spare12 = e.spare16 = 0;
    e.spare18 = 255;

    switch (r.kind) {
    case Kind::PassThrough:
        e.pixelClock = qint32(qint64(double(t.hTotal()) * t.vTotal() * r.frameRate / ClockUnit));
        e.passThrough = 1;
        e.customTiming = 2;
        if (r.interfaceText.contains(QLatin1String("HDMI")))
            e.interfaceCode = 1;
        else if (r.interfaceText.contains(QLatin1String("DP")))
            e.interfaceCode = 2;
        break;
    case Kind::Preset:
        e.pixelClock = presetClock(t.hTotal(), t.vTotal(), r.frameRate);
        e.passThrough = 0;
        e.customTiming = 0;
        e.interfaceCode = 255;
        break;
    case Kind::Custom: {
        const double clockHz = double(t.hTotal()) * t.vTotal() * r.frameRate;
        const bool wide = r.cardClass == CardClass::Card4K;
        const bool narrow = r.cardClass == CardClass::Dvi || r.cardClass == CardClass::Hdmi2K;
        if ((narrow && (clockHz < 100.0 * Mhz || clockHz > 594.0 * Mhz)) ||
            (wide && (clockHz < 25.0 * Mhz || clockHz > 594.0 * Mhz))) {
            out.status = Status::OutsideCardWindow;
            out.message = QStringLiteral("a pixel clock of %1 MHz is outside what this card can output")
                              .arg(clockHz / Mhz, 0, 'f', 2);
            return out;
        }
        e.pixelClock = presetClock(t.hTotal(), t.vTotal(), r.frameRate);
        e.passThrough = 0;
        e.customTiming = 1;
        e.interfaceCode = 255;
        if (r.advanced) {
            e.hFrontPorch = r.hFrontPorch;
            e.hSync = r.hSync;
            e.vFrontPorch = r.vFrontPorch;
            e.vSync = r.vSync;
            e.hBackPorch = r.hTotal - r.hSync - r.hFrontPorch - width;
            e.vBackPorch = r.vTotal - r.vSync - r.vFrontPorch - height;
            e.pixelClock = presetClock(r.hTotal, r.vTotal, r.frameRate);
            if (!TimingCalculator::advancedTimingValid(e.hFrontPorch, e.hSync, e.hBackPorch, e.vFrontPorch,
                                                       e.vSync, e.vBackPorch)) {
                out.status = Status::InvalidAdvanced;
                out.message =
                    QStringLiteral("porches or syncs outside their limits (front porch 16..1023, sync "
                                   "16..1023, back porch 16..4063 pixels; front porch 1..63, sync 1..63, "
                                   "back porch 1..4090 lines)");
                return out;
            }
        }
        const OutputChoices::ClockWindow window =
            OutputChoices::bandwidthWindow(r.outputMode == TwoKMode, r.splitMode);
        const double recordHz = double(e.pixelClock) * ClockUnit;
        if (!window.contains(recordHz)) {
            out.status = Status::OutsideBandwidth;
            out.message =
                QStringLiteral("a pixel clock of %1 MHz is outside the %2..%3 MHz the output allows")
                    .arg(recordHz / Mhz, 0, 'f', 2)
                    .arg(window.minimum / double(Mhz))
                    .arg(window.maximum / double(Mhz));
            return out;
        }
        break;
    }
    }
    e.hTotal = e.hActive + e.hFrontPorch + e.hSync + e.hBackPorch;
    e.vTotal = e.vActive + e.vFrontPorch + e.vSync + e.vBackPorch;
    return out;
}
