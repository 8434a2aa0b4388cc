// The pages' number box: its own clamps, applied when it loses focus.
#include "widgets/spinbox.h"

#include <QApplication>
#include <QFocusEvent>
#include <gtest/gtest.h>

TEST(SpinBoxTest, ClampsOnFocusLossNotWhileTyping)
{
    struct Row
    {
        int value;
        int lower;
        int upper;
        int expected;
    };
    const Row rows[] = {{150000, 0, 99999, 99999}, {5, 10, 100, 10}, {50, 10, 100, 50}, {999999, 0, 999999, 999999}};
    for (const Row &r : rows) {
        SpinBox box;
        EXPECT_EQ(box.minimum(), 0);
        EXPECT_EQ(box.maximum(), 999999);
        EXPECT_EQ(box.upperClamp(), 99999);
        box.setLowerClamp(r.lower);
        box.setUpperClamp(r.upper);
        box.setValue(r.value);
        EXPECT_EQ(box.value(), r.value); // the Qt range holds it until the box is left
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(&box, &out);
        EXPECT_EQ(box.value(), r.expected) << r.value;
    }
}

TEST(SpinBoxTest, RefusesItsContextMenu)
{
    SpinBox box;
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(2, 2));
    QApplication::sendEvent(&box, &menu);
    EXPECT_FALSE(menu.isAccepted());
}
