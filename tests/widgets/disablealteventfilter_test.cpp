// The Alt+arrow filter of the output page's radio buttons.
#include "widgets/disablealteventfilter.h"

#include <QKeyEvent>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>
#include <string>

namespace {

// One key event and whether the filter should report it as swallowed.
struct KeyCase
{
    std::string name;
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool swallowed;
};

class DisableAltCases : public ::testing::TestWithParam<KeyCase>
{
};

// eventFilter is called directly, not through an installed filter, so its return value is the
// verdict itself; a plain QObject serves as target because the filter is given no widget.
TEST_P(DisableAltCases, SwallowsOnlyAltArrowPresses)
{
    const KeyCase &c = GetParam();
    DisableAltEventFilter filter;
    QObject target;
    QKeyEvent event(c.type, c.key, c.modifiers);
    EXPECT_EQ(filter.eventFilter(&target, &event), c.swallowed);
}

// Only a press of one of the four arrows with Alt as the sole modifier is swallowed; a release, an
// added Shift or keypad modifier, Ctrl instead of Alt, or a non-arrow key all pass.
INSTANTIATE_TEST_SUITE_P(
    Keys, DisableAltCases,
    ::testing::Values(
        KeyCase{"AltLeft", QEvent::KeyPress, Qt::Key_Left, Qt::AltModifier, true},
        KeyCase{"AltUp", QEvent::KeyPress, Qt::Key_Up, Qt::AltModifier, true},
        KeyCase{"AltRight", QEvent::KeyPress, Qt::Key_Right, Qt::AltModifier, true},
        KeyCase{"AltDown", QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier, true},
        KeyCase{"AltLeftRelease", QEvent::KeyRelease, Qt::Key_Left, Qt::AltModifier, false},
        KeyCase{"PlainLeft", QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, false},
        KeyCase{"CtrlLeft", QEvent::KeyPress, Qt::Key_Left, Qt::ControlModifier, false},
        KeyCase{"AltShiftLeft", QEvent::KeyPress, Qt::Key_Left, Qt::AltModifier | Qt::ShiftModifier, false},
        KeyCase{"AltKeypadLeft", QEvent::KeyPress, Qt::Key_Left, Qt::AltModifier | Qt::KeypadModifier, false},
        KeyCase{"AltA", QEvent::KeyPress, Qt::Key_A, Qt::AltModifier, false},
        KeyCase{"AltTab", QEvent::KeyPress, Qt::Key_Tab, Qt::AltModifier, false}),
    [](const ::testing::TestParamInfo<KeyCase> &info) { return info.param.name; });

// A non-key event is left alone: the filter returns false.
TEST(DisableAltEventFilter, OtherEventsPass)
{
    DisableAltEventFilter filter;
    QObject target;
    QEvent focus(QEvent::FocusIn);
    EXPECT_FALSE(filter.eventFilter(&target, &focus));
}

// Installed on a radio button, Alt+Right does not reach it, a plain Right does. (QTest
// also presses the Alt key itself, which passes; only Right presses are counted.)
class KeyCountingRadio : public QRadioButton
{
public:
    // Counts only Right presses that actually reached the widget.
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Right)
            ++presses;
        // The base handler still runs, so the radio keeps its usual response to every key.
        QRadioButton::keyPressEvent(event);
    }
};

TEST(DisableAltEventFilter, InstalledFilterKeepsAltArrowsFromTheWidget)
{
    KeyCountingRadio radio;
    DisableAltEventFilter filter;
    radio.installEventFilter(&filter);
    // QTest::keyPress goes through the event system, so the installed filter sees it first; the
    // Alt+Right press must not reach keyPressEvent, while the plain Right press after it must.
    QTest::keyPress(&radio, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(radio.presses, 0);
    QTest::keyPress(&radio, Qt::Key_Right);
    EXPECT_EQ(radio.presses, 1);
}

} // namespace
