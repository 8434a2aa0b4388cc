// The firmware tree's progress-bar look, painted into an image and read back.
#include "widgets/myprogressbarstyle.h"

#include <QImage>
#include <QPainter>
#include <QStyleOptionProgressBar>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

// A 200x20 bar, as the tree's delegate paints it (no widget), on an image filled with
// background.
QImage paintBar(int progress, bool withText = false, const QColor &background = Qt::transparent,
                const QString &text = QString())
{
    // A transparent fill by default, so any pixel the style leaves alone reads alpha 0, which
    // lookAt calls Empty.
    QImage image(200, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QStyleOptionProgressBar option;
    option.rect = QRect(0, 0, 200, 20);
    option.minimum = 0;
    option.maximum = 100;
    option.progress = progress;
    // With no text given, the label is the percentage, as "50%".
    option.text = text.isEmpty() ? QStringLiteral("%1%").arg(progress) : text;
    option.textVisible = withText;
    option.state = QStyle::State_Enabled;
    QPainter painter(&image);
    myProgressBarStyle style;
    style.drawControl(QStyle::CE_ProgressBar, &option, &painter, nullptr);
    return image;
}

enum class Look
{
    Chunk,  // deep orange, opaque
    Groove, // dark grey, translucent
    Empty   // nothing painted
};

// Classifies one pixel into a Look. Any colour that is neither the exact chunk colour nor the
// translucent grey fails the test on the spot, so stray painting cannot pass unnoticed.
Look lookAt(const QImage &image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    if (c.alpha() == 0)
        return Look::Empty;
    if (c == QColor(192, 76, 0))
        return Look::Chunk;
    // The groove is neutral grey (equal channels), red within 3 of 98, alpha between 81 and 119.
    if (c.alpha() > 80 && c.alpha() < 120 && qAbs(c.red() - 98) <= 3 && c.red() == c.green() &&
        c.green() == c.blue())
        return Look::Groove;
    ADD_FAILURE() << "unexpected colour at " << x << "," << y << ": "
                  << c.name(QColor::HexArgb).toStdString();
    return Look::Empty;
}

struct PixelCase
{
    std::string name;
    int progress;
    int x, y;
    Look look;
};

class ProgressBarPixels : public ::testing::TestWithParam<PixelCase>
{
};

// The chunk spans progress% of the left 150 px, three quarters of 200. At 50 it ends at 75, so x
// 70 is chunk and x 80 is groove; at 100 it ends at 150, so x 145 is chunk and x 160 is empty.
TEST_P(ProgressBarPixels, ChunkCoversItsShareOfThreeQuarters)
{
    const PixelCase &c = GetParam();
    EXPECT_EQ(lookAt(paintBar(c.progress), c.x, c.y), c.look);
}

// Rows 0, 1 and 18 stay empty while row 3 is chunk, so the bar is inset vertically inside the 20
// px height.
INSTANTIATE_TEST_SUITE_P(Cells, ProgressBarPixels,
                         ::testing::Values(PixelCase{"FullStart", 100, 10, 10, Look::Chunk},
                                           PixelCase{"FullNearThreeQuarters", 100, 145, 10, Look::Chunk},
                                           PixelCase{"FullBeyondThreeQuarters", 100, 160, 10, Look::Empty},
                                           PixelCase{"FullFarRight", 100, 195, 10, Look::Empty},
                                           PixelCase{"HalfInsideChunk", 50, 70, 10, Look::Chunk},
                                           PixelCase{"HalfPastChunkIsGroove", 50, 80, 10, Look::Groove},
                                           PixelCase{"HalfGrooveEnd", 50, 145, 10, Look::Groove},
                                           PixelCase{"ZeroIsAllGroove", 0, 10, 10, Look::Groove},
                                           PixelCase{"TopTwoRowsStayEmpty", 100, 50, 1, Look::Empty},
                                           PixelCase{"ChunkStartsAtRowTwo", 100, 50, 3, Look::Chunk},
                                           PixelCase{"BottomRowsStayEmpty", 100, 50, 18, Look::Empty}),
                         [](const ::testing::TestParamInfo<PixelCase> &info) { return info.param.name; });

// WCAG 2 relative luminance and contrast ratio.
double luminance(const QColor &c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        // sRGB channel to linear light, with the standard 0.04045 breakpoint between the linear
        // and power segments.
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    // Lighter over darker, each plus 0.05. White on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ProgressBarStyle, ContrastFormulaMatchesKnownPairs)
{
    EXPECT_NEAR(contrast(Qt::white, Qt::black), 21.0, 0.01);
    EXPECT_NEAR(contrast(Qt::white, QColor(255, 106, 14)), 2.87, 0.01); // the old chunk
}

// The label against what is under it, as painted on the tree's background rgb(38,38,38):
// the chunk (left of the progress) and the groove (right of it) both keep AA contrast.
TEST(ProgressBarStyle, LabelKeepsAAContrastOverChunkAndGroove)
{
    // Painted on the tree's background so the translucent groove is measured as it is actually
    // seen.
    const QColor treeBackground(38, 38, 38);
    const QImage plain = paintBar(50, false, treeBackground);
    const QImage labelled = paintBar(50, true, treeBackground, QStringLiteral("50%  Sending"));
    // At 50% the chunk ends at x 75: x 20 lies in the chunk and x 120 in the groove.
    const QColor chunk = plain.pixelColor(20, 10);
    const QColor groove = plain.pixelColor(120, 10);
    EXPECT_NE(chunk, groove);
    // The label's colour: the brightest pixel the text changed.
    QColor text(Qt::black);
    for (int y = 0; y < labelled.height(); ++y) {
        for (int x = 0; x < labelled.width(); ++x) {
            const QColor c = labelled.pixelColor(x, y);
            if (c != plain.pixelColor(x, y) && luminance(c) > luminance(text))
                text = c;
        }
    }
    EXPECT_GE(text.red(), 250);
    EXPECT_GE(text.green(), 250);
    EXPECT_GE(text.blue(), 250);
    // 4.5:1 is the AA level for normal text, required against both backgrounds.
    EXPECT_GE(contrast(text, chunk), 4.5) << chunk.name().toStdString();
    EXPECT_GE(contrast(text, groove), 4.5) << groove.name().toStdString();
}

// One label, centred on the bar (the left three quarters, 150 of 200 pixels).
TEST(ProgressBarStyle, LabelIsCentredOnTheBar)
{
    const QImage image = paintBar(100, true, Qt::transparent, QStringLiteral("100%  Finished"));
    int minX = 200;
    int maxX = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Label pixels are near-white and nearly opaque on the transparent background.
            if (c.red() > 240 && c.green() > 240 && c.blue() > 240 && c.alpha() > 200) {
                minX = qMin(minX, x);
                maxX = qMax(maxX, x);
            }
        }
    }
    ASSERT_GE(maxX, 0);
    EXPECT_GT(minX, 0);
    EXPECT_LT(maxX, 150);
    // The middle of the inked span must lie within 4 px of 75, the centre of the 150 px bar, not
    // of the full 200.
    EXPECT_NEAR((minX + maxX) / 2.0, 75.0, 4.0);
}

TEST(ProgressBarStyle, LabelRectIsTheBar)
{
    myProgressBarStyle style;
    QStyleOptionProgressBar option;
    option.rect = QRect(10, 5, 200, 20);
    // A horizontal bar's label rect keeps its origin and height, with its width cut to three
    // quarters: 200 to 150.
    EXPECT_EQ(style.subElementRect(QStyle::SE_ProgressBarLabel, &option, nullptr), QRect(10, 5, 150, 20));
    option.orientation = Qt::Vertical;
    // Vertical orientation is pinned to this exact rect.
    EXPECT_EQ(style.subElementRect(QStyle::SE_ProgressBarLabel, &option, nullptr), QRect(0, 8, 200, 4));
    // The contents rect stays the full option rect.
    EXPECT_EQ(style.subElementRect(QStyle::SE_ProgressBarContents, &option, nullptr), QRect(10, 5, 200, 20));
}

} // namespace
