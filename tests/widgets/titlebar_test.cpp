// The title strip: which buttons show, and dragging the window it sits in.
#include "widgets/titlebar.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Which of the four title buttons are not hidden.
struct Visible
{
    bool min, restore, max, close;
};

// Buttons are found by object name, and a missing button counts as not shown. isHidden is used
// because the bar is never shown, and isVisible would be false for every child of an unshown
// widget.
Visible visibleButtons(const TitleBar &bar)
{
    auto shown = [&](const char *name) {
        auto *b = bar.findChild<QPushButton *>(QString::fromLatin1(name));
        return b && !b->isHidden();
    };
    return {shown("ButtonMin"), shown("ButtonRestore"), shown("ButtonMax"), shown("ButtonClose")};
}

struct TypeCase
{
    std::string name;
    bool suppressRestore;
    // suppressRestore is applied before any of these types.
    std::vector<int> types; // applied in order
    Visible expected;
};

class TitleBarButtonTypes : public ::testing::TestWithParam<TypeCase>
{
};

TEST_P(TitleBarButtonTypes, ShowTheButtonsOfTheType)
{
    const TypeCase &c = GetParam();
    TitleBar bar;
    if (c.suppressRestore)
        bar.setRestoreButtonVisible(false);
    for (int t : c.types)
        bar.setButtonType(t);
    const Visible v = visibleButtons(bar);
    EXPECT_EQ(v.min, c.expected.min);
    EXPECT_EQ(v.restore, c.expected.restore);
    EXPECT_EQ(v.max, c.expected.max);
    EXPECT_EQ(v.close, c.expected.close);
    // buttonType reports the last type set even when it is unknown; with no type set it reports 2,
    // the type a new bar starts with.
    EXPECT_EQ(bar.buttonType(), c.types.empty() ? 2 : c.types.back());
}

INSTANTIATE_TEST_SUITE_P(
    Types, TitleBarButtonTypes,
    ::testing::Values(TypeCase{"NewBarIsMaximised", false, {}, {true, true, false, true}},
                      TypeCase{"Type0", false, {0}, {true, false, false, true}},
                      TypeCase{"Type1", false, {1}, {true, false, true, true}},
                      TypeCase{"Type2AfterType1", false, {1, 2}, {true, true, false, true}},
                      TypeCase{"Type3", false, {3}, {false, false, false, true}},
                      // Restore switched off: type 2 only hides restore and leaves maximise alone.
                      TypeCase{"Type2WithRestoreOff", true, {1, 2}, {true, false, true, true}},
                      TypeCase{"UnknownTypeChangesNothing", false, {1, 7}, {true, false, true, true}}),
    [](const ::testing::TestParamInfo<TypeCase> &info) { return info.param.name; });

// Clicking restore switches the bar to type 1 and clicking maximise to type 2, each emitting its
// own signal once; close and minimise only emit.
TEST(TitleBar, RestoreAndMaxButtonsSwitchTypeAndSignal)
{
    TitleBar bar;
    QSignalSpy restored(&bar, &TitleBar::signalButtonRestoreClicked);
    QSignalSpy maximised(&bar, &TitleBar::signalButtonMaxClicked);
    QSignalSpy closed(&bar, &TitleBar::signalButtonCloseClicked);
    QSignalSpy minimised(&bar, &TitleBar::signalButtonMinClicked);

    bar.findChild<QPushButton *>("ButtonRestore")->click();
    EXPECT_EQ(bar.buttonType(), 1);
    EXPECT_EQ(restored.count(), 1);
    bar.findChild<QPushButton *>("ButtonMax")->click();
    EXPECT_EQ(bar.buttonType(), 2);
    EXPECT_EQ(maximised.count(), 1);
    bar.findChild<QPushButton *>("ButtonClose")->click();
    bar.findChild<QPushButton *>("ButtonMin")->click();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(minimised.count(), 1);
}

TEST(TitleBar, TitleLabelShowsOnceATitleIsSet)
{
    TitleBar bar;
    auto *label = bar.findChild<QLabel *>("TitleLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isHidden());
    bar.setTitleContent("Kestrel");
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->text(), QStringLiteral("Kestrel"));
    EXPECT_EQ(bar.titleContent(), QStringLiteral("Kestrel"));
    // The bar's height is 30 whether or not a title is set.
    EXPECT_EQ(bar.height(), 30);
}

// A 400x200 window at (100, 100) with the bar across its top.
class TitleBarDrag : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(400, 200);
        window.move(100, 100);
        bar = new TitleBar(&window);
        bar->setGeometry(0, 0, 400, 30);
        // Type 1 is the plain window, so a drag moves it instead of first asking for a restore, as
        // a type 2 bar does in the last test.
        bar->setButtonType(1);
    }

    // Mouse events with explicit screen positions; local = global - (100, 100) while the
    // window has not moved, which is all the handlers read besides the global position.
    void send(QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        const QPoint local = global - window.pos();
        QMouseEvent event(type, local, global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(bar, &event);
    }
    // A press and a double click report their button as both the cause and the held set; a release
    // reports no held buttons; a move has no causing button and only the held set.
    void press(QPoint g, Qt::MouseButton b = Qt::LeftButton) { send(QEvent::MouseButtonPress, g, b, b); }
    void move(QPoint g, Qt::MouseButtons held = Qt::LeftButton)
    {
        send(QEvent::MouseMove, g, Qt::NoButton, held);
    }
    void release(QPoint g, Qt::MouseButton b = Qt::LeftButton)
    {
        send(QEvent::MouseButtonRelease, g, b, Qt::NoButton);
    }
    void doubleClick(QPoint g) { send(QEvent::MouseButtonDblClick, g, Qt::LeftButton, Qt::LeftButton); }

    QWidget window;
    TitleBar *bar = nullptr;
};

struct DragCase
{
    std::string name;
    QPoint pressAt;              // in the bar
    // Each move is sent as the press point plus this offset, in the order listed.
    std::vector<QPoint> movesBy; // cursor offsets from the press point
    QPoint windowAt;
};

class TitleBarDragSteps : public TitleBarDrag, public ::testing::WithParamInterface<DragCase>
{
};

// The window must end at windowAt after every move has been sent; it starts at (100, 100).
TEST_P(TitleBarDragSteps, MovesOnlyInStepsOfMoreThan15Pixels)
{
    const DragCase &c = GetParam();
    const QPoint start = QPoint(100, 100) + c.pressAt;
    press(start);
    for (const QPoint &by : c.movesBy)
        move(start + by);
    EXPECT_EQ(window.pos(), c.windowAt);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, TitleBarDragSteps,
    ::testing::Values(DragCase{"TenPixelsBothWays", {50, 10}, {{10, 10}}, {100, 100}},
                      DragCase{"FifteenIsNotEnough", {50, 10}, {{15, -15}}, {100, 100}},
                      DragCase{"SixteenRight", {50, 10}, {{16, 0}}, {116, 100}},
                      DragCase{"SixteenDownTakesTheSmallXToo", {50, 10}, {{3, 16}}, {103, 116}},
                      DragCase{"SixteenLeftUp", {50, 10}, {{-16, -4}}, {84, 96}},
                      // Small moves do not shift the step's start point...
                      DragCase{"SmallMovesAddUpFromTheStart", {50, 10}, {{10, 0}, {20, 0}}, {120, 100}},
                      // ...but a step does: the next step is measured from there.
                      DragCase{"NextStepFromLastStep", {50, 10}, {{20, 0}, {30, 0}}, {120, 100}},
                      DragCase{"TwoSteps", {50, 10}, {{20, 0}, {37, 5}}, {137, 105}},
                      DragCase{"PressOnTheLeftEdgeDoesNotDrag", {2, 10}, {{40, 0}}, {100, 100}},
                      DragCase{"PressOnTheTopEdgeDoesNotDrag", {50, 2}, {{40, 0}}, {100, 100}},
                      DragCase{"PressOnTheRightEdgeDoesNotDrag", {398, 10}, {{40, 0}}, {100, 100}},
                      DragCase{"PressJustInsideTheRightEdgeDrags", {397, 10}, {{40, 0}}, {140, 100}}),
    [](const ::testing::TestParamInfo<DragCase> &info) { return info.param.name; });

TEST_F(TitleBarDrag, MoveSignalCarriesTheNewPosition)
{
    QSignalSpy moved(bar, &TitleBar::signalMove);
    press({150, 110});
    move({150, 110 + 30});
    ASSERT_EQ(moved.count(), 1);
    // The signal carries the window's new x and y: (100, 100) moved by 30 px down gives (100,
    // 130).
    EXPECT_EQ(moved.at(0).at(0).toInt(), 100);
    EXPECT_EQ(moved.at(0).at(1).toInt(), 130);
}

TEST_F(TitleBarDrag, ReleaseEndsTheDrag)
{
    press({150, 110});
    // After the release, a 40 px move no longer moves the window.
    release({150, 110});
    move({190, 110});
    EXPECT_EQ(window.pos(), QPoint(100, 100));
}

TEST_F(TitleBarDrag, RightButtonIsIgnored)
{
    press({150, 110}, Qt::RightButton);
    move({190, 150}, Qt::RightButton);
    EXPECT_EQ(window.pos(), QPoint(100, 100));
    // A right press does not start a drag for a later left move either.
    move({190, 150}, Qt::LeftButton);
    EXPECT_EQ(window.pos(), QPoint(100, 100));

    // A right release does not end a left drag.
    press({150, 110});
    release({150, 110}, Qt::RightButton);
    move({190, 110});
    // The left press still drags, by 40 px to (140, 100), because only a left release ends it.
    EXPECT_EQ(window.pos(), QPoint(140, 100));
}

TEST_F(TitleBarDrag, DoubleClickBlocksDraggingUntilRelease)
{
    QSignalSpy maximised(bar, &TitleBar::signalButtonMaxClicked);
    bar->setRestoreButtonVisible(false); // keep the plain drag after the type change
    press({150, 110});
    release({150, 110});
    // The double click emits the maximise signal and switches the bar to type 2. Moves are then
    // ignored until the release, and the next press and move drags normally by (40, 40) to (140,
    // 140).
    doubleClick({150, 110});
    EXPECT_EQ(maximised.count(), 1);
    EXPECT_EQ(bar->buttonType(), 2);
    move({190, 150});
    EXPECT_EQ(window.pos(), QPoint(100, 100));
    release({190, 150});

    press({150, 110});
    move({190, 150});
    EXPECT_EQ(window.pos(), QPoint(140, 140));
}

TEST_F(TitleBarDrag, DoubleClickSwitchedOffChangesNothing)
{
    bar->setDoubleClickEnabled(false);
    QSignalSpy maximised(bar, &TitleBar::signalButtonMaxClicked);
    press({150, 110});
    // With double clicks off, no signal is emitted and the type stays 1, and the press before the
    // double click still lets a 40 px move drag the window.
    doubleClick({150, 110});
    EXPECT_EQ(maximised.count(), 0);
    EXPECT_EQ(bar->buttonType(), 1);
    move({190, 110});
    EXPECT_EQ(window.pos(), QPoint(140, 100));
}

TEST_F(TitleBarDrag, DoubleClickOnMaximisedRestores)
{
    bar->setButtonType(2);
    QSignalSpy restored(bar, &TitleBar::signalButtonRestoreClicked);
    // On a type 2 bar a double click asks for a restore instead and switches the bar to type 1.
    doubleClick({150, 110});
    EXPECT_EQ(restored.count(), 1);
    EXPECT_EQ(bar->buttonType(), 1);
}

TEST_F(TitleBarDrag, DraggingAMaximisedWindowRestoresItUnderTheCursor)
{
    bar->setButtonType(2);
    QSignalSpy showNormal(bar, &TitleBar::signalShowNormal);
    // The owner restores the window to half its width when asked.
    QObject::connect(bar, &TitleBar::signalShowNormal, [&] { window.resize(200, 200); });
    press({400, 110}); // 300 px into the 400 px window
    // The first move past the step asks the owner to restore the window and switches the bar to
    // type 1. The y coordinate keeps the press's 10 px below the window's top: 130 - 10 = 120.
    move({420, 130});
    EXPECT_EQ(showNormal.count(), 1);
    EXPECT_EQ(bar->buttonType(), 1);
    // The cursor stays at the same fraction of the narrower window: 400 - 0.5 * 300.
    EXPECT_EQ(window.pos(), QPoint(250, 120));
}

} // namespace
