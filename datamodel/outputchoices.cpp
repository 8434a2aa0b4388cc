#include "datamodel/outputchoices.h"

#include "common/languagetable.h"

namespace {

constexpr quint32 kMHz = 1000000;

// Window of the multi-output card in 2K mode without a split mode, and of every custom
// timing outside 2K mode.
constexpr OutputChoices::ClockWindow kWideWindow{25 * kMHz, 600 * kMHz};

} // namespace

const QStringList &OutputChoices::resolutions4KMode()
{
    static const QStringList list = {
        "800*600",   "1024*768",  "1152*864",  "1280*720",  "1280*768",  "1280*800",  "1280*960",
        "1280*1024", "1360*768",  "1364*768",  "1364*1024", "1400*1050", "1440*900",  "1440*1080",
        "1600*900",  "1600*1024", "1600*1200", "1680*1050", "1792*1280", "1920*1080", "1920*1200",
        "1920*1440", "2048*1080", "2048*1152", "2304*1024", "2304*1152", "2880*1800", "3072*1728",
        "3440*1440", "3840*1080", "3840*2160", "4096*2160"};
    return list;
}

const QStringList &OutputChoices::resolutions2KMode()
{
    static const QStringList list = {"1400*1050", "1440*1080", "1600*1024", "1600*1200", "1680*1050",
                                     "1792*1280", "1920*1080", "1920*1200", "1920*1440", "2048*1080",
                                     "2048*1152", "2304*1024", "2304*1152", "2880*1800", "3072*1728",
                                     "3440*1440", "3840*1080", "3840*2160", "4096*2160"};
    return list;
}

const QStringList &OutputChoices::resolutions2KCard()
{
    static const QStringList list = {
        "1280*960",  "1280*1024", "1360*768",  "1364*768",  "1364*1024", "1400*1050", "1440*900",
        "1440*1080", "1600*900",  "1600*1024", "1600*1200", "1680*1050", "1792*1280", "1920*1080",
        "1920*1200", "1920*1440", "2048*1080", "2048*1152", "2304*1024", "2304*1152", "2880*1800",
        "3072*1728", "3440*1440", "3840*1080", "3840*2160", "4096*2160"};
    return list;
}

const QStringList &OutputChoices::resolutionsSdi()
{
    static const QStringList list = {"1280*720", "1920*1080", "2048*1080", "3840*2160", "4096*2160"};
    return list;
}

const QStringList &OutputChoices::resolutionsSplit1x4()
{
    static const QStringList list = {
        "2560*640",  "2560*960",  "2560*1080", "2560*1280", "3840*480",  "3840*640",  "3840*960",
        "3840*1080", "3840*1280", "4096*480",  "4096*640",  "4096*960",  "4096*1080", "4096*1280",
        "5120*480",  "5120*640",  "5120*960",  "5120*1080", "5120*1280", "5760*480",  "5760*640",
        "5760*960",  "5760*1080", "7680*480",  "7680*640",  "7680*960",  "7680*1080", "8192*480",
        "8192*640",  "8192*960",  "8192*1080"};
    return list;
}

const QStringList &OutputChoices::resolutionsSplit4x1()
{
    static const QStringList list = {"640*2048",  "640*2160",  "640*2560",  "640*3840",  "640*4096",
                                     "640*4320",  "640*5120",  "1280*1920", "1280*2048", "1280*2160",
                                     "1280*2560", "1280*3840", "1280*4096", "1280*4320", "1280*5120",
                                     "1920*1920", "1920*2048", "1920*2160", "1920*2560", "1920*3840",
                                     "1920*4096", "1920*4320", "2048*1920", "2048*2048", "2048*2160",
                                     "2048*2560", "2048*3840", "2048*4096", "2048*4320"};
    return list;
}

const QStringList &OutputChoices::resolutionsSplit1x2()
{
    static const QStringList list = {"1280*640", "1280*960",  "1280*1080", "1280*1280", "2560*640",
                                     "2560*960", "2560*1080", "2560*1280", "3840*480",  "3840*640",
                                     "3840*960", "3840*1080", "3840*1280", "4096*480",  "4096*640",
                                     "4096*960", "4096*1080", "4096*1280"};
    return list;
}

const QStringList &OutputChoices::resolutionsSplit2x1()
{
    static const QStringList list = {"640*1440",  "640*1920",  "640*2048",  "640*2160",  "640*2560",
                                     "1280*960",  "1280*1440", "1280*1920", "1280*2048", "1280*2160",
                                     "1280*2560", "1920*960",  "1920*1440", "1920*1920", "1920*2048",
                                     "1920*2160", "1920*2560", "2048*960",  "2048*1440", "2048*1920",
                                     "2048*2048", "2048*2160", "2048*2560"};
    return list;
}

const QStringList &OutputChoices::resolutionsSplit1x3()
{
    static const QStringList list = {"1920*640", "1920*960", "1920*1080", "1920*1280", "3840*480",
                                     "3840*640", "3840*960", "3840*1080", "3840*1280", "5760*480",
                                     "5760*640", "5760*960", "5760*1080", "5760*1280", "6144*1280"};
    return list;
}

const QStringList &OutputChoices::resolutionsSplit3x1()
{
    static const QStringList list = {"640*1920",  "640*2160",  "640*3240",  "640*3840",  "1280*1440",
                                     "1280*1920", "1280*2160", "1280*3240", "1280*3840", "1920*1080",
                                     "1920*1440", "1920*1920", "1920*2160", "1920*3240", "1920*3840",
                                     "2048*1440", "2048*1920", "2048*2160", "2048*3240", "2048*3840"};
    return list;
}

const QStringList &OutputChoices::frameRatesFull()
{
    static const QStringList list = {"23.98", "24", "25", "29.97", "30", "47.95", "48", "50",  "56",
                                     "59.94", "60", "70", "71.93", "72", "75",    "85", "100", "119.88"};
    return list;
}

const QStringList &OutputChoices::frameRatesTo60()
{
    static const QStringList list = {"23.98", "24", "25", "29.97", "30", "47.95",
                                     "48",    "50", "56", "59.94", "60"};
    return list;
}

const QStringList &OutputChoices::frameRatesSdi()
{
    static const QStringList list = {"23.98", "24", "25", "29.97", "30", "47.95", "48", "50", "59.94", "60"};
    return list;
}

OutputChoices::CardClass OutputChoices::cardClassOf(const QString &displayName, const QString &outputCardText)
{
    // The multi-output card's name carries no language text, so it is tested first; the
    // kind words of the other names never occur inside one another.
    if (displayName.contains(QStringLiteral("OUTPUT_1xDP1.2_1xHDMI2.0_4xHDMI1.3")))
        return CardClass::MultiOutput;
    const struct
    {
        const char *kind;
        CardClass cardClass;
    } kinds[] = {{"4K ", CardClass::Card4K},
                 {"DVI ", CardClass::Dvi},
                 {"HDMI 2K ", CardClass::Hdmi2K},
                 {"SDI ", CardClass::Sdi}};
    for (const auto &k : kinds) {
        if (displayName.contains(QLatin1String(k.kind) + outputCardText))
            return k.cardClass;
    }
    return CardClass::None;
}

OutputChoices::CardClass OutputChoices::cardClassOf(const QString &displayName)
{
    return cardClassOf(displayName, languageTable().zhOutPutCard);
}

const QStringList &OutputChoices::resolutionsFor(CardClass cardClass, OutputMode mode, int splitMode)
{
    static const QStringList none;
    switch (cardClass) {
    case CardClass::Card4K:
        return resolutions4KMode();
    case CardClass::Dvi:
    case CardClass::Hdmi2K:
        return resolutions2KCard();
    case CardClass::Sdi:
        return resolutionsSdi();
    case CardClass::MultiOutput: {
        if (mode == OutputMode::Mode4K)
            return resolutions4KMode();
        const SplitModeInfo *split = splitModeInfo(splitMode);
        return split ? split->resolutions() : resolutions2KMode();
    }
    case CardClass::None:
        break;
    }
    return none;
}

const QStringList &OutputChoices::frameRatesFor(CardClass cardClass)
{
    static const QStringList none;
    switch (cardClass) {
    case CardClass::Card4K:
    case CardClass::Dvi:
    case CardClass::Hdmi2K:
        return frameRatesFull();
    case CardClass::Sdi:
        return frameRatesSdi();
    case CardClass::MultiOutput:
        return frameRatesTo60();
    case CardClass::None:
        break;
    }
    return none;
}

OutputChoices::ClockWindow OutputChoices::clockWindow(CardClass cardClass, OutputMode mode, int splitMode)
{
    switch (cardClass) {
    case CardClass::Card4K:
    case CardClass::Sdi:
        return {25 * kMHz, 594 * kMHz};
    case CardClass::Dvi:
    case CardClass::Hdmi2K:
        return {100 * kMHz, 594 * kMHz};
    case CardClass::MultiOutput:
        if (mode == OutputMode::Mode4K)
            return {25 * kMHz, 594 * kMHz};
        return bandwidthWindow(true, splitMode);
    case CardClass::None:
        break;
    }
    return {0, 0};
}

OutputChoices::ClockWindow OutputChoices::bandwidthWindow(bool mode2KChecked, int splitMode)
{
    if (!mode2KChecked)
        return kWideWindow;
    const SplitModeInfo *split = splitModeInfo(splitMode);
    return split ? split->clock : kWideWindow;
}

bool OutputChoices::offersInterfaces(CardClass cardClass)
{
    return cardClass == CardClass::Card4K || cardClass == CardClass::MultiOutput;
}

QStringList OutputChoices::interfaceEntries(CardClass cardClass, const QString &interfaceText)
{
    if (!offersInterfaces(cardClass))
        return {};
    return {QStringLiteral("HDMI ") + interfaceText, QStringLiteral("DP ") + interfaceText};
}

const QList<OutputChoices::SplitModeInfo> &OutputChoices::splitModes()
{
    static const QList<SplitModeInfo> modes = {
        {Split2x2,
         "zh2x2",
         ":/img/Resources/image/frame22.png",
         &resolutions2KMode,
         "3840*2160",
         {1280, 4096, 2},
         {960, 2560, 2},
         {100 * kMHz, 600 * kMHz}},
        {Split1x4,
         "zh1x4",
         ":/img/Resources/image/frame14.png",
         &resolutionsSplit1x4,
         "7680*1080",
         {2560, 8192, 4},
         {480, 1280, 1},
         {100 * kMHz, 600 * kMHz}},
        {Split4x1,
         "zh4x1",
         ":/img/Resources/image/frame41.png",
         &resolutionsSplit4x1,
         "1920*4320",
         {640, 2048, 1},
         {1920, 5120, 4},
         {100 * kMHz, 600 * kMHz}},
        {Split1x2,
         "zh1x2",
         ":/img/Resources/image/frame12.png",
         &resolutionsSplit1x2,
         "3840*1080",
         {1280, 4096, 2},
         {480, 1280, 1},
         {50 * kMHz, 330 * kMHz}},
        {Split2x1,
         "zh2x1",
         ":/img/Resources/image/frame21.png",
         &resolutionsSplit2x1,
         "1920*2160",
         {640, 2048, 2},
         {960, 2560, 2},
         {50 * kMHz, 330 * kMHz}},
        {Split1x3,
         "zh1x3",
         ":/img/Resources/image/frame13.png",
         &resolutionsSplit1x3,
         "5760*1080",
         {1920, 6144, 12},
         {480, 1280, 1},
         {75 * kMHz, 495 * kMHz}},
        {Split3x1,
         "zh3x1",
         ":/img/Resources/image/frame31.png",
         &resolutionsSplit3x1,
         "1920*3240",
         {640, 2048, 4},
         {1440, 3840, 3},
         {75 * kMHz, 495 * kMHz}},
    };
    return modes;
}

const OutputChoices::SplitModeInfo *OutputChoices::splitModeInfo(int code)
{
    const QList<SplitModeInfo> &modes = splitModes();
    if (code < 0 || code >= modes.size())
        return nullptr;
    return &modes.at(code);
}

OutputChoices::SizeRange OutputChoices::widthRange(OutputMode mode)
{
    return mode == OutputMode::Mode4K ? SizeRange{800, 8192, 1} : SizeRange{1280, 4096, 2};
}

OutputChoices::SizeRange OutputChoices::heightRange(OutputMode mode)
{
    return mode == OutputMode::Mode4K ? SizeRange{600, 4095, 1} : SizeRange{960, 2560, 2};
}

bool OutputChoices::parseResolution(const QString &text, int &width, int &height)
{
    const QStringList parts = text.split(QLatin1Char('*'));
    if (parts.size() != 2)
        return false;
    bool okWidth = false;
    bool okHeight = false;
    const int w = parts.at(0).toInt(&okWidth);
    const int h = parts.at(1).toInt(&okHeight);
    if (!okWidth || !okHeight)
        return false;
    width = w;
    height = h;
    return true;
}
