#pragma once

#include "datamodel/outputchoices.h"

#include <QStringList>
#include <QtGlobal>

// A full video timing as the output card takes it.
struct TimingResult
{
    quint32 pixelClock = 0; // Hz
    quint16 hActive = 0;
    quint16 hBlanking = 0;
    quint16 vActive = 0;
    quint16 vBlanking = 0;
    quint16 hFrontPorch = 0;
    quint16 hSync = 0;
    quint16 vFrontPorch = 0;
    quint16 vSync = 0;

    int hBackPorch() const { return hBlanking - hFrontPorch - hSync; }
    int vBackPorch() const { return vBlanking - vFrontPorch - vSync; }
    int hTotal() const { return hActive + hBlanking; }
    int vTotal() const { return vActive + vBlanking; }
};

// Totals of a reduced-blanking timing (fixed 160-pixel horizontal blanking, 48-pixel front
// porch, 32-pixel sync, 3-line vertical front porch).
struct CvtTiming
{
    quint32 hTotal = 0;
    quint32 vTotal = 0;
    quint32 vSync = 0;
    double pixelClockMHz = 0; // a multiple of 0.25 MHz
};

// Turns a resolution and frame rate into a full timing (preset tables first, the VESA CVT
// reduced-blanking formula otherwise) and works out which frame rates a pixel-clock window
// allows. Pure functions over the constant tables; any thread.
class TimingCalculator
{
public:
    enum Standard
    {
        StandardComputed = 0, // the formula only
        StandardTables = 1,   // fixed-rate and general tables only
        StandardSdi = 2,      // the SDI table only
        StandardAny = 15      // tables, then the formula
    };

    // 0 on success, 1 on failure (result untouched): an unknown standard, no table row
    // where only tables count, or a size or rate no timing can carry.
    static int calcTiming(int standard, int width, int height, float frameRate, TimingResult &result);

    // False when no timing exists (size or rate not positive, rate too high for the
    // minimum vertical blanking, totals beyond 16 bits).
    static bool cvtReducedBlanking(int width, int height, double frameRate, CvtTiming &timing);

    // Snaps a rate in hundredths of a hertz to its nominal value: the 1000/1001 rates to
    // their list values, any other rate to whole hertz (half up).
    static float snapFrameRate(int rate100);
    // The frame-rate entry for a rate in hundredths ("59.94", "60").
    static QString frameRateText(int rate100);

    // Highest rate (hundredths, truncated) whose reduced-blanking pixel clock stays within
    // maxClock, and lowest (rounded up) whose clock reaches minClock.
    static quint32 maxFrameRateForClock(quint32 maxClock, int width, int height);
    static quint32 minFrameRateForClock(quint32 minClock, int width, int height);

    // The entries of the card class's frame-rate list that the class's pixel-clock window
    // allows at this size; splitMode and mode matter for the multi-output card only.
    static QStringList frameRateChoices(OutputChoices::CardClass cardClass, int splitMode,
                                        OutputChoices::OutputMode mode, int width, int height);

    // Limits of the porches and syncs an operator may enter for a custom timing.
    static bool advancedTimingValid(int hFrontPorch, int hSync, int hBackPorch, int vFrontPorch, int vSync,
                                    int vBackPorch);
};
