// The firmware tree's progress-bar look, painted into an image and read back.
#include "widgets/myprogressbarstyle.h"

#include <QImage>
#include <QPainter>
#include <QStyleOptionProgressBar>
#include <gtest/gtest.h>
#include <string>

namespace {

// A 200x20 bar, as the tree's delegate paints it (no widget), on a transparent image.
QImage paintBar(int progress, bool withText = false)
{
    QImage image(200, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QStyleOptionProgressBar option;
    option.rect = QRect(0, 0, 200, 20);
    option.minimum = 0;
    option.maximum = 100;
    option.progress = progress;
    option.text = QStringLiteral("%1%").arg(progress);
    option.textVisible = withText;
    option.state = QStyle::State_Enabled;
    QPainter painter(&image);
    myProgressBarStyle style;
    style.drawControl(QStyle::CE_ProgressBar, &option, &painter, nullptr);
    return image;
}

enum class Look
{
    Chunk,  // orange, opaque
    Groove, // dark grey, translucent
    Empty   // nothing painted
};

Look lookAt(const QImage &image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    if (c.alpha() == 0)
        return Look::Empty;
    if (c == QColor(255, 106, 14))
        return Look::Chunk;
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

TEST_P(ProgressBarPixels, ChunkCoversItsShareOfThreeQuarters)
{
    const PixelCase &c = GetParam();
    EXPECT_EQ(lookAt(paintBar(c.progress), c.x, c.y), c.look);
}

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

TEST(ProgressBarStyle, LabelIsWhiteAndRightAlignedInItsOffsetBox)
{
    const QImage image = paintBar(50, true);
    // The label box is taken twice from the 48-pixel offset, and without a widget its
    // width is a fifth of the first box's 40: x 96 to 104; the text ends at its right.
    int white = 0;
    int minX = 200;
    int maxX = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 240 && c.green() > 240 && c.blue() > 240 && c.alpha() > 200) {
                ++white;
                minX = qMin(minX, x);
                maxX = qMax(maxX, x);
            }
        }
    }
    ASSERT_GT(white, 10);
    EXPECT_LE(maxX, 104);
    EXPECT_GE(maxX, 98); // right-aligned
    EXPECT_GE(minX, 60);
    EXPECT_LT(minX, 92); // the whole percentage, not only what fits the narrow box
}

TEST(ProgressBarStyle, LabelRectFollowsOrientation)
{
    myProgressBarStyle style;
    QStyleOptionProgressBar option;
    option.rect = QRect(10, 5, 200, 20);
    EXPECT_EQ(style.subElementRect(QStyle::SE_ProgressBarLabel, &option, nullptr), QRect(58, 4, 40, 20));
    option.orientation = Qt::Vertical;
    EXPECT_EQ(style.subElementRect(QStyle::SE_ProgressBarLabel, &option, nullptr), QRect(0, 8, 200, 4));
    EXPECT_EQ(style.subElementRect(QStyle::SE_ProgressBarContents, &option, nullptr), QRect(10, 5, 200, 20));
}

} // namespace
