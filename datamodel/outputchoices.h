#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// What the output settings offer for each kind of output card: resolution and frame-rate
// lists, card classes with their pixel-clock windows, output modes and split modes of the
// multi-output card. Immutable data built on first use; safe to read from any thread.
class OutputChoices
{
public:
    enum class CardClass
    {
        None, // a name that matches no class gets no entries
        Card4K,
        Dvi,
        Hdmi2K,
        Sdi,
        MultiOutput
    };

    // Output mode of the multi-output card, as written to the card.
    enum class OutputMode
    {
        Mode2K = 0,
        Mode4K = 2
    };

    // Split mode codes as written to the card; NoSplit when no split button is checked.
    enum SplitMode
    {
        NoSplit = -1,
        Split2x2 = 0,
        Split1x4 = 1,
        Split4x1 = 2,
        Split1x2 = 3,
        Split2x1 = 4,
        Split1x3 = 5,
        Split3x1 = 6
    };

    struct ClockWindow
    {
        quint32 minimum; // Hz
        quint32 maximum; // Hz
        bool contains(double clockHz) const { return clockHz >= minimum && clockHz <= maximum; }
    };

    struct SizeRange
    {
        int minimum;
        int maximum;
        int step;
    };

    struct SplitModeInfo
    {
        int code;
        const char *labelKey; // language key of the button label
        const char *picture;  // resource image shown beside the button
        const QStringList &(*resolutions)();
        const char *defaultResolution;
        SizeRange width;
        SizeRange height;
        ClockWindow clock;
    };

    static const QStringList &resolutions4KMode();
    static const QStringList &resolutions2KMode();
    static const QStringList &resolutions2KCard();
    static const QStringList &resolutionsSdi();
    static const QStringList &resolutionsSplit1x4();
    static const QStringList &resolutionsSplit4x1();
    static const QStringList &resolutionsSplit1x2();
    static const QStringList &resolutionsSplit2x1();
    static const QStringList &resolutionsSplit1x3();
    static const QStringList &resolutionsSplit3x1();

    static const QStringList &frameRatesFull();
    static const QStringList &frameRatesTo60();
    static const QStringList &frameRatesSdi();

    // The multi-output card's name is fixed; every other class is "<kind> " followed by
    // outputCardText (the zhOutPutCard text of the running language).
    static CardClass cardClassOf(const QString &displayName, const QString &outputCardText);
    // Same, with the text taken from the language table.
    static CardClass cardClassOf(const QString &displayName);

    // Resolution list a card class offers; for the multi-output card it follows the
    // output mode and, in 2K mode, the checked split mode (2x2 and none use the 2K list).
    static const QStringList &resolutionsFor(CardClass cardClass, OutputMode mode = OutputMode::Mode4K,
                                             int splitMode = NoSplit);
    static const QStringList &frameRatesFor(CardClass cardClass);
    // Pixel-clock window the frame-rate choices are limited by.
    static ClockWindow clockWindow(CardClass cardClass, OutputMode mode = OutputMode::Mode4K,
                                   int splitMode = NoSplit);
    // Window a custom timing's pixel clock must lie in, by output mode and split mode: a
    // checked split mode's window in 2K mode, else 25 MHz to 600 MHz.
    static ClockWindow bandwidthWindow(bool mode2KChecked, int splitMode);

    // Only the 4K card and the multi-output card choose an interface and pass-through.
    static bool offersInterfaces(CardClass cardClass);
    // The interface entries ("HDMI " and "DP " followed by interfaceText), or none.
    static QStringList interfaceEntries(CardClass cardClass, const QString &interfaceText);

    // The seven split modes in code order; nullptr for a code outside 0..6.
    static const QList<SplitModeInfo> &splitModes();
    static const SplitModeInfo *splitModeInfo(int code);

    // Custom width and height bounds of the multi-output card's output modes.
    static SizeRange widthRange(OutputMode mode);
    static SizeRange heightRange(OutputMode mode);
    static QString defaultResolution2KMode() { return QStringLiteral("3840*2160"); }

    // "1920*1080" -> 1920 and 1080; false for text of another form.
    static bool parseResolution(const QString &text, int &width, int &height);
};
