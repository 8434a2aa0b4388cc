// What the output settings offer per card: lists, card classes, windows, split modes.
#include "common/languagetable.h"
#include "datamodel/cardcatalogue.h"
#include "datamodel/outputchoices.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

using CardClass = OutputChoices::CardClass;
using OutputMode = OutputChoices::OutputMode;

constexpr quint32 MHz = 1000000;

// Each list entry by entry, as the settings page offers them.
TEST(OutputChoicesTest, ListsHoldTheirEntriesInOrder)
{
    const auto entries = [](const char *text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); };
    const struct
    {
        const char *name;
        const QStringList &list;
        int count;
        const char *entries;
    } lists[] = {
        {"resolutions4KMode", OutputChoices::resolutions4KMode(), 32,
         "800*600 1024*768 1152*864 1280*720 1280*768 1280*800 1280*960 1280*1024 1360*768 1364*768 "
         "1364*1024 1400*1050 1440*900 1440*1080 1600*900 1600*1024 1600*1200 1680*1050 1792*1280 "
         "1920*1080 1920*1200 1920*1440 2048*1080 2048*1152 2304*1024 2304*1152 2880*1800 3072*1728 "
         "3440*1440 3840*1080 3840*2160 4096*2160"},
        {"resolutions2KMode", OutputChoices::resolutions2KMode(), 19,
         "1400*1050 1440*1080 1600*1024 1600*1200 1680*1050 1792*1280 1920*1080 1920*1200 1920*1440 "
         "2048*1080 2048*1152 2304*1024 2304*1152 2880*1800 3072*1728 3440*1440 3840*1080 3840*2160 "
         "4096*2160"},
        {"resolutions2KCard", OutputChoices::resolutions2KCard(), 26,
         "1280*960 1280*1024 1360*768 1364*768 1364*1024 1400*1050 1440*900 1440*1080 1600*900 "
         "1600*1024 1600*1200 1680*1050 1792*1280 1920*1080 1920*1200 1920*1440 2048*1080 2048*1152 "
         "2304*1024 2304*1152 2880*1800 3072*1728 3440*1440 3840*1080 3840*2160 4096*2160"},
        {"resolutionsSdi", OutputChoices::resolutionsSdi(), 5,
         "1280*720 1920*1080 2048*1080 3840*2160 4096*2160"},
        {"resolutionsSplit1x4", OutputChoices::resolutionsSplit1x4(), 31,
         "2560*640 2560*960 2560*1080 2560*1280 3840*480 3840*640 3840*960 3840*1080 3840*1280 4096*480 "
         "4096*640 4096*960 4096*1080 4096*1280 5120*480 5120*640 5120*960 5120*1080 5120*1280 5760*480 "
         "5760*640 5760*960 5760*1080 7680*480 7680*640 7680*960 7680*1080 8192*480 8192*640 8192*960 "
         "8192*1080"},
        {"resolutionsSplit4x1", OutputChoices::resolutionsSplit4x1(), 29,
         "640*2048 640*2160 640*2560 640*3840 640*4096 640*4320 640*5120 1280*1920 1280*2048 1280*2160 "
         "1280*2560 1280*3840 1280*4096 1280*4320 1280*5120 1920*1920 1920*2048 1920*2160 1920*2560 "
         "1920*3840 1920*4096 1920*4320 2048*1920 2048*2048 2048*2160 2048*2560 2048*3840 2048*4096 "
         "2048*4320"},
        {"resolutionsSplit1x2", OutputChoices::resolutionsSplit1x2(), 18,
         "1280*640 1280*960 1280*1080 1280*1280 2560*640 2560*960 2560*1080 2560*1280 3840*480 3840*640 "
         "3840*960 3840*1080 3840*1280 4096*480 4096*640 4096*960 4096*1080 4096*1280"},
        {"resolutionsSplit2x1", OutputChoices::resolutionsSplit2x1(), 23,
         "640*1440 640*1920 640*2048 640*2160 640*2560 1280*960 1280*1440 1280*1920 1280*2048 1280*2160 "
         "1280*2560 1920*960 1920*1440 1920*1920 1920*2048 1920*2160 1920*2560 2048*960 2048*1440 "
         "2048*1920 2048*2048 2048*2160 2048*2560"},
        {"resolutionsSplit1x3", OutputChoices::resolutionsSplit1x3(), 15,
         "1920*640 1920*960 1920*1080 1920*1280 3840*480 3840*640 3840*960 3840*1080 3840*1280 5760*480 "
         "5760*640 5760*960 5760*1080 5760*1280 6144*1280"},
        {"resolutionsSplit3x1", OutputChoices::resolutionsSplit3x1(), 20,
         "640*1920 640*2160 640*3240 640*3840 1280*1440 1280*1920 1280*2160 1280*3240 1280*3840 1920*1080 "
         "1920*1440 1920*1920 1920*2160 1920*3240 1920*3840 2048*1440 2048*1920 2048*2160 2048*3240 "
         "2048*3840"},
    };
    for (const auto &l : lists) {
        SCOPED_TRACE(l.name);
        const QStringList expected = entries(l.entries);
        ASSERT_EQ(expected.size(), l.count); // the table above is whole
        ASSERT_EQ(l.list.size(), l.count);
        for (int i = 0; i < l.count; ++i)
            EXPECT_EQ(l.list.at(i).toStdString(), expected.at(i).toStdString()) << "entry " << i;
        // Every entry parses back to the same width and height.
        for (const QString &entry : l.list) {
            int w = 0;
            int h = 0;
            ASSERT_TRUE(OutputChoices::parseResolution(entry, w, h)) << entry.toStdString();
            EXPECT_EQ(QStringLiteral("%1*%2").arg(w).arg(h), entry);
        }
    }

    EXPECT_EQ(OutputChoices::frameRatesFull(),
              (QStringList{"23.98", "24", "25", "29.97", "30", "47.95", "48", "50", "56", "59.94", "60", "70",
                           "71.93", "72", "75", "85", "100", "119.88"}));
    EXPECT_EQ(OutputChoices::frameRatesTo60(), OutputChoices::frameRatesFull().mid(0, 11));
    QStringList sdi = OutputChoices::frameRatesTo60();
    sdi.removeOne(QStringLiteral("56"));
    EXPECT_EQ(OutputChoices::frameRatesSdi(), sdi);
}

TEST(OutputChoicesTest, ParseResolution)
{
    int w = -1;
    int h = -1;
    EXPECT_TRUE(OutputChoices::parseResolution(QStringLiteral("1920*1080"), w, h));
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    for (const char *bad : {"1920x1080", "1920*", "*1080", "1920*1080*2", "", "a*b"}) {
        w = h = -1;
        EXPECT_FALSE(OutputChoices::parseResolution(QString::fromLatin1(bad), w, h)) << bad;
        EXPECT_EQ(w, -1);
    }
}

// Card names come from the card catalogue in the running language; the class follows the
// kind word and the language's "output card" text.
class OutputChoicesCardClassTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        m_saved = languageTable().zhOutPutCard;
        languageTable().zhOutPutCard = QString::fromUtf8(GetParam());
    }
    void TearDown() override { languageTable().zhOutPutCard = m_saved; }

private:
    QString m_saved;
};

TEST_P(OutputChoicesCardClassTest, CatalogueNamesMatchOneClass)
{
    const QString text = languageTable().zhOutPutCard;
    const struct
    {
        int cardType;
        CardClass cardClass;
    } cards[] = {
        {CardCatalogue::OutputDvi, CardClass::Dvi},          {CardCatalogue::Output4k, CardClass::Card4K},
        {CardCatalogue::OutputHdmi, CardClass::Hdmi2K},      {CardCatalogue::OutputSdi, CardClass::Sdi},
        {CardCatalogue::OutputUnit, CardClass::MultiOutput}, {CardCatalogue::InputSdi, CardClass::None},
        {CardCatalogue::Input4k, CardClass::None},           {CardCatalogue::FrontPanel, CardClass::None},
        {CardCatalogue::CaptureCard, CardClass::None},
    };
    for (const auto &c : cards) {
        for (int n : {0, 3}) {
            const QString name = CardCatalogue::displayName(c.cardType, n);
            EXPECT_EQ(OutputChoices::cardClassOf(name), c.cardClass) << name.toStdString();
            EXPECT_EQ(OutputChoices::cardClassOf(name, text), c.cardClass) << name.toStdString();
        }
    }
    // A name made in another language matches no class but the multi-output card.
    EXPECT_EQ(OutputChoices::cardClassOf(QStringLiteral("Out01 DVI ") + text, QStringLiteral("Other")),
              CardClass::None);
}

INSTANTIATE_TEST_SUITE_P(OutputChoicesLanguages, OutputChoicesCardClassTest,
                         testing::Values("Output Card", "输出卡"));

TEST(OutputChoicesTest, ListsAndWindowsPerClass)
{
    const struct
    {
        CardClass cardClass;
        OutputMode mode;
        int split;
        const QStringList *resolutions;
        const QStringList *frameRates;
        quint32 clockMin;
        quint32 clockMax;
        bool interfaces;
    } cases[] = {
        {CardClass::Card4K, OutputMode::Mode4K, -1, &OutputChoices::resolutions4KMode(),
         &OutputChoices::frameRatesFull(), 25 * MHz, 594 * MHz, true},
        {CardClass::Dvi, OutputMode::Mode4K, -1, &OutputChoices::resolutions2KCard(),
         &OutputChoices::frameRatesFull(), 100 * MHz, 594 * MHz, false},
        {CardClass::Hdmi2K, OutputMode::Mode2K, 3, &OutputChoices::resolutions2KCard(),
         &OutputChoices::frameRatesFull(), 100 * MHz, 594 * MHz, false},
        {CardClass::Sdi, OutputMode::Mode4K, -1, &OutputChoices::resolutionsSdi(),
         &OutputChoices::frameRatesSdi(), 25 * MHz, 594 * MHz, false},
        {CardClass::MultiOutput, OutputMode::Mode4K, 3, &OutputChoices::resolutions4KMode(),
         &OutputChoices::frameRatesTo60(), 25 * MHz, 594 * MHz, true},
        {CardClass::MultiOutput, OutputMode::Mode2K, -1, &OutputChoices::resolutions2KMode(),
         &OutputChoices::frameRatesTo60(), 25 * MHz, 600 * MHz, true},
        {CardClass::MultiOutput, OutputMode::Mode2K, 0, &OutputChoices::resolutions2KMode(),
         &OutputChoices::frameRatesTo60(), 100 * MHz, 600 * MHz, true},
        {CardClass::MultiOutput, OutputMode::Mode2K, 1, &OutputChoices::resolutionsSplit1x4(),
         &OutputChoices::frameRatesTo60(), 100 * MHz, 600 * MHz, true},
        {CardClass::MultiOutput, OutputMode::Mode2K, 4, &OutputChoices::resolutionsSplit2x1(),
         &OutputChoices::frameRatesTo60(), 50 * MHz, 330 * MHz, true},
        {CardClass::MultiOutput, OutputMode::Mode2K, 6, &OutputChoices::resolutionsSplit3x1(),
         &OutputChoices::frameRatesTo60(), 75 * MHz, 495 * MHz, true},
    };
    int row = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(row++);
        EXPECT_EQ(&OutputChoices::resolutionsFor(c.cardClass, c.mode, c.split), c.resolutions);
        EXPECT_EQ(&OutputChoices::frameRatesFor(c.cardClass), c.frameRates);
        const OutputChoices::ClockWindow w = OutputChoices::clockWindow(c.cardClass, c.mode, c.split);
        EXPECT_EQ(w.minimum, c.clockMin);
        EXPECT_EQ(w.maximum, c.clockMax);
        EXPECT_EQ(OutputChoices::offersInterfaces(c.cardClass), c.interfaces);
        EXPECT_EQ(OutputChoices::interfaceEntries(c.cardClass, QStringLiteral("Interface")),
                  (c.interfaces ? QStringList{"HDMI Interface", "DP Interface"} : QStringList{}));
    }
    EXPECT_TRUE(OutputChoices::resolutionsFor(CardClass::None).isEmpty());
    EXPECT_TRUE(OutputChoices::frameRatesFor(CardClass::None).isEmpty());
    EXPECT_EQ(OutputChoices::clockWindow(CardClass::None).maximum, 0u);
}

TEST(OutputChoicesTest, BandwidthWindowOfACustomTiming)
{
    const struct
    {
        bool mode2K;
        int split;
        quint32 min10kHz;
        quint32 max10kHz;
    } cases[] = {
        {false, -1, 2500, 60000}, {false, 3, 2500, 60000}, {true, -1, 2500, 60000}, {true, 0, 10000, 60000},
        {true, 1, 10000, 60000},  {true, 2, 10000, 60000}, {true, 3, 5000, 33000},  {true, 4, 5000, 33000},
        {true, 5, 7500, 49500},   {true, 6, 7500, 49500},  {true, 7, 2500, 60000},
    };
    for (const auto &c : cases) {
        const OutputChoices::ClockWindow w = OutputChoices::bandwidthWindow(c.mode2K, c.split);
        EXPECT_EQ(w.minimum / 10000, c.min10kHz) << c.mode2K << " " << c.split;
        EXPECT_EQ(w.maximum / 10000, c.max10kHz) << c.mode2K << " " << c.split;
    }
    const OutputChoices::ClockWindow w = OutputChoices::bandwidthWindow(true, 3);
    EXPECT_TRUE(w.contains(50e6));
    EXPECT_TRUE(w.contains(330e6));
    EXPECT_FALSE(w.contains(330e6 + 1));
    EXPECT_FALSE(w.contains(49999999.0));
}

TEST(OutputChoicesTest, SplitModes)
{
    const QList<OutputChoices::SplitModeInfo> &modes = OutputChoices::splitModes();
    ASSERT_EQ(modes.size(), 7);
    const char *labels[] = {"zh2x2", "zh1x4", "zh4x1", "zh1x2", "zh2x1", "zh1x3", "zh3x1"};
    const char *pictures[] = {"frame22", "frame14", "frame41", "frame12", "frame21", "frame13", "frame31"};
    for (int code = 0; code < 7; ++code) {
        SCOPED_TRACE(code);
        const OutputChoices::SplitModeInfo *m = OutputChoices::splitModeInfo(code);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->code, code);
        EXPECT_STREQ(m->labelKey, labels[code]);
        EXPECT_TRUE(LanguageTable::keys().contains(QLatin1String(m->labelKey)));
        EXPECT_EQ(QString::fromLatin1(m->picture),
                  QStringLiteral(":/img/Resources/image/%1.png").arg(QLatin1String(pictures[code])));
        // The default resolution is on the list and inside the custom bounds, on a step.
        const QString def = QString::fromLatin1(m->defaultResolution);
        EXPECT_TRUE(m->resolutions().contains(def)) << m->defaultResolution;
        int w = 0;
        int h = 0;
        ASSERT_TRUE(OutputChoices::parseResolution(def, w, h));
        EXPECT_GE(w, m->width.minimum);
        EXPECT_LE(w, m->width.maximum);
        EXPECT_EQ((w - m->width.minimum) % m->width.step, 0);
        EXPECT_GE(h, m->height.minimum);
        EXPECT_LE(h, m->height.maximum);
        EXPECT_EQ((h - m->height.minimum) % m->height.step, 0);
    }
    EXPECT_EQ(OutputChoices::splitModeInfo(-1), nullptr);
    EXPECT_EQ(OutputChoices::splitModeInfo(7), nullptr);

    // The 1x4 layout is one row of four outputs side by side: 4 x 1920 wide.
    EXPECT_STREQ(OutputChoices::splitModeInfo(OutputChoices::Split1x4)->defaultResolution, "7680*1080");
    EXPECT_STREQ(OutputChoices::splitModeInfo(OutputChoices::Split4x1)->defaultResolution, "1920*4320");
    const OutputChoices::SplitModeInfo *s1x3 = OutputChoices::splitModeInfo(OutputChoices::Split1x3);
    EXPECT_EQ(s1x3->width.step, 12);
    EXPECT_EQ(s1x3->height.step, 1);
}

TEST(OutputChoicesTest, ModeBounds)
{
    const OutputChoices::SizeRange w4 = OutputChoices::widthRange(OutputMode::Mode4K);
    const OutputChoices::SizeRange h4 = OutputChoices::heightRange(OutputMode::Mode4K);
    EXPECT_EQ(w4.minimum, 800);
    EXPECT_EQ(w4.maximum, 8192);
    EXPECT_EQ(h4.minimum, 600);
    EXPECT_EQ(h4.maximum, 4095);
    const OutputChoices::SizeRange w2 = OutputChoices::widthRange(OutputMode::Mode2K);
    const OutputChoices::SizeRange h2 = OutputChoices::heightRange(OutputMode::Mode2K);
    EXPECT_EQ(w2.minimum, 1280);
    EXPECT_EQ(w2.maximum, 4096);
    EXPECT_EQ(w2.step, 2);
    EXPECT_EQ(h2.minimum, 960);
    EXPECT_EQ(h2.maximum, 2560);
    EXPECT_EQ(h2.step, 2);
    EXPECT_TRUE(OutputChoices::resolutions2KMode().contains(OutputChoices::defaultResolution2KMode()));
}

} // namespace
