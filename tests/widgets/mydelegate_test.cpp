// The firmware tree's progress cell: one label that holds the percentage and the part's
// state, painted as the progress-bar style paints a bar with that text.
#include "widgets/mydelegate.h"
#include "widgets/mymodel.h"
#include "widgets/myprogressbarstyle.h"

#include <QImage>
#include <QPainter>
#include <QStyleOptionProgressBar>
#include <gtest/gtest.h>

namespace {

// Shared by the delegate's option and the expected image, so the two images compare pixel for
// pixel.
const QRect Cell(0, 0, 250, 32);

QImage blank()
{
    QImage image(Cell.size(), QImage::Format_ARGB32_Premultiplied);
    // Both images start from the same dark fill, so only what is painted differs.
    image.fill(QColor(38, 38, 38));
    return image;
}

// What the cell must look like: the row's line and a bar labelled with `text`.
QImage expectedCell(int progress, const QString &text)
{
    QImage image = blank();
    QPainter painter(&image);
    painter.setPen(QColor(54, 54, 54));
    // The row's separator: one line along the bottom edge in rgb(54,54,54).
    painter.drawLine(Cell.bottomLeft(), Cell.bottomRight());
    QStyleOptionProgressBar bar;
    // Inset by 5 on every side: from the 250x32 cell this gives QRect(5,5,240,22).
    bar.rect = Cell.adjusted(5, 5, -5, -5);
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = progress;
    bar.text = text;
    bar.textVisible = true;
    bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    // The bar is drawn with no widget, as a delegate draws it.
    myProgressBarStyle style;
    style.drawControl(QStyle::CE_ProgressBar, &bar, &painter, nullptr);
    return image;
}

struct CellCase
{
    const char *name;
    int progress;
    const char *status;
    const char *label; // the one text on the bar
};

class ProgressCell : public ::testing::TestWithParam<CellCase>
{
};

TEST_P(ProgressCell, PaintsOneLabel)
{
    const CellCase &c = GetParam();
    MyModel model({"Component", "Version", "Progress"});
    auto *card = new FInfo;
    auto *part = new FInfo;
    // The part's fields are set before the card is appended to the model.
    part->progress = c.progress;
    part->statusText = QString::fromUtf8(c.status);
    card->appendChild(part);
    model.appendCard(card);

    QImage painted = blank();
    {
        QPainter painter(&painted);
        QStyleOptionViewItem option;
        option.rect = Cell;
        option.state = QStyle::State_Enabled;
        MyDelegate delegate;
        // Row 0 of card 0, column 2: the part's progress column.
        delegate.paint(&painter, option, model.index(0, 2, model.index(0, 0)));
    }
    // barText joins the percentage and the status with two spaces. With no status it is just the
    // percentage, as "0%".
    EXPECT_EQ(MyDelegate::barText(c.progress, QString::fromUtf8(c.status)), QString::fromUtf8(c.label));
    // Equality of the whole image means the delegate drew the line and exactly one bar with that
    // one label, and nothing else.
    EXPECT_TRUE(painted == expectedCell(c.progress, QString::fromUtf8(c.label)));
}

INSTANTIATE_TEST_SUITE_P(
    Cells, ProgressCell,
    ::testing::Values(CellCase{"Finished", 100, "Finished", "100%  Finished"},
                      CellCase{"SendingChinese", 45, "\xe5\x8f\x91\xe9\x80\x81\xe4\xb8\xad",
                               "45%  \xe5\x8f\x91\xe9\x80\x81\xe4\xb8\xad"},
                      CellCase{"NoStatus", 0, "", "0%"}),
    [](const ::testing::TestParamInfo<CellCase> &info) { return std::string(info.param.name); });

// A card row has no bar; an unselectable part neither.
TEST(ProgressCell, CardsAndUnselectablePartsHaveNoBar)
{
    MyModel model({"Component", "Version", "Progress"});
    auto *card = new FInfo;
    auto *part = new FInfo;
    part->selectable = false;
    part->progress = 50;
    card->appendChild(part);
    model.appendCard(card);
    QStyleOptionViewItem option;
    option.rect = Cell;
    MyDelegate delegate;
    QImage lineOnly = blank();
    {
        QPainter painter(&lineOnly);
        painter.setPen(QColor(54, 54, 54));
        painter.drawLine(Cell.bottomLeft(), Cell.bottomRight());
    }
    // The card's own column 2, then the unselectable part's column 2. Each must paint only the
    // separator line.
    for (const QModelIndex &index : {model.index(0, 2), model.index(0, 2, model.index(0, 0))}) {
        QImage painted = blank();
        QPainter painter(&painted);
        delegate.paint(&painter, option, index);
        // Ended before comparing, so all painting has reached the image.
        painter.end();
        EXPECT_TRUE(painted == lineOnly);
    }
}

} // namespace
