// The pictures and style sheets compiled into the program.
#include "widgets/resourcefiles.h"

#include <QImage>
#include <gtest/gtest.h>
#include <string>

namespace {

// One picture to check: the file name handed to ResourceFiles::imagePath and the exact pixel width
// and height the decoded image must have.
struct PictureCase
{
    std::string file;
    int width;
    int height;
};

class Pictures : public ::testing::TestWithParam<PictureCase>
{
};

// Each listed picture must resolve under the ":/img/Resources/image/" prefix, decode to a non-null
// QImage of exactly the listed size, and carry an alpha channel.
TEST_P(Pictures, LoadWithTheirSize)
{
    const PictureCase &c = GetParam();
    const QString path = ResourceFiles::imagePath(QString::fromStdString(c.file));
    EXPECT_TRUE(path.startsWith(":/img/Resources/image/"));
    const QImage image(path);
    // ASSERT rather than EXPECT, so a picture that fails to decode stops here with its file name
    // instead of also failing the size and alpha checks on a null image.
    ASSERT_FALSE(image.isNull()) << c.file;
    EXPECT_EQ(image.size(), QSize(c.width, c.height));
    EXPECT_TRUE(image.hasAlphaChannel());
}

INSTANTIATE_TEST_SUITE_P(
    Files, Pictures,
    ::testing::Values(PictureCase{"icon_clear.png", 20, 20}, PictureCase{"win_close_noraml.png", 34, 34},
                      PictureCase{"win_min.png", 34, 34}, PictureCase{"win_max.png", 34, 34},
                      PictureCase{"win_restore.png", 34, 34}, PictureCase{"loading.png", 40, 40},
                      PictureCase{"icon_warning.png", 40, 40}, PictureCase{"warning.png", 44, 44},
                      PictureCase{"checkbox_checked.png", 16, 16},
                      PictureCase{"checkbox_unchecked.png", 16, 16},
                      PictureCase{"checkbox_disabled.png", 16, 16},
                      PictureCase{"checkbox_checked_disabled.png", 16, 16},
                      PictureCase{"branch_open.png", 12, 12},
                      PictureCase{"branch_closed.png", 12, 12}, PictureCase{"nav_output.png", 24, 24},
                      PictureCase{"nav_alarm.png", 24, 24}, PictureCase{"nav_selfcheck.png", 24, 24},
                      PictureCase{"nav_firmware.png", 24, 24}, PictureCase{"nav_help.png", 24, 24},
                      PictureCase{"light_off.png", 16, 16}, PictureCase{"checkbox_normal.png", 16, 16},
                      PictureCase{"checkbox_choice.png", 16, 16}, PictureCase{"triangle_right.png", 12, 12},
                      PictureCase{"triangle_down.png", 12, 12}, PictureCase{"up_arrow.png", 14, 11},
                      PictureCase{"down_arrow.png", 14, 11}, PictureCase{"up_arrow_disable.png", 14, 11},
                      PictureCase{"down_arrow_disable.png", 14, 11}, PictureCase{"icon_lightClose.png", 16, 16}),
    [](const ::testing::TestParamInfo<PictureCase> &info) {
        // The test name is the file name up to its first dot, with each underscore turned into
        // 'X', so "win_close_noraml.png" runs as "winXcloseXnoraml"; a name without a dot is kept
        // whole because find returns npos. Stems must stay unique across the list, or two cases
        // would share a name.
        std::string name = info.param.file.substr(0, info.param.file.find('.'));
        for (char &ch : name)
            ch = ch == '_' ? 'X' : ch;
        return name;
    });

// Probes three points of the 20x20 picture: (10, 9) must be opaque white, while the corner (0, 0)
// and (10, 3) must be fully transparent.
TEST(ResourceFiles, HideMarkIsWhiteOnTransparent)
{
    const QImage image(ResourceFiles::imagePath("icon_clear.png"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(10, 9), QColor(255, 255, 255));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(image.pixelColor(10, 3).alpha(), 0);
}

TEST(ResourceFiles, SpinnerIsNotSymmetricUnderItsStep)
{
    // A 30 degree turn must look different, or the loading picture would not seem to move.
    const QImage image(ResourceFiles::imagePath("loading.png"));
    ASSERT_FALSE(image.isNull());
    const QImage turned = image.transformed(QTransform().rotate(30), Qt::SmoothTransformation);
    // Rotating grows the canvas (a 40x40 square turned by 30 degrees needs roughly 55x55), so the
    // middle 40x40 is cut out to line its pixels up with the unrotated picture's.
    const QImage centre = turned.copy((turned.width() - 40) / 2, (turned.height() - 40) / 2, 40, 40);
    int differing = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            differing += qAbs(centre.pixelColor(x, y).alpha() - image.pixelColor(x, y).alpha()) > 60;
    // A pixel counts as differing when its alpha changed by more than 60; more than 20 of the 1600
    // compared pixels must differ.
    EXPECT_GT(differing, 20);
}

TEST(ResourceFiles, StyleSheetsAreThere)
{
    const QString dialog = ResourceFiles::styleSheet("dialog.qss");
    const QString titleBar = ResourceFiles::styleSheet("titlebar.qss");
    EXPECT_TRUE(dialog.contains("#dialogTitle"));
    EXPECT_TRUE(dialog.contains("#dialogBottom"));
    EXPECT_TRUE(titleBar.contains("TitleLabel"));
    // An unknown style sheet yields an empty string rather than an error.
    EXPECT_TRUE(ResourceFiles::styleSheet("missing.qss").isEmpty());
}

} // namespace
