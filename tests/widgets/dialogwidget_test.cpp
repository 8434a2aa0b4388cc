// The framed dialog: its button sets and its answers.
#include "widgets/dialogwidget.h"
#include "widgets/resetfactorytipwidget.h"
#include "widgets/titlebar.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>
#include <string>

namespace {

// Looks a push button up by object name anywhere beneath the dialog.
QPushButton *button(const DialogWidget &dialog, const char *name)
{
    return dialog.findChild<QPushButton *>(QString::fromLatin1(name));
}

// One row of the button-set table: the code handed to setButtons, which of the three answer
// buttons should show, and the bottom bar's expected maximum height.
struct ButtonSetCase
{
    std::string name;
    int code;
    bool accept, reject, cancel;
    // 0 when no button shows, so the bottom bar takes no space; 46 for every other case in the
    // table.
    int bottomMaxHeight;
};

class DialogWidgetButtonSets : public ::testing::TestWithParam<ButtonSetCase>
{
};

// Visibility is read through isHidden because the dialog is never shown; isVisible would be false
// for every button whatever setButtons did.
TEST_P(DialogWidgetButtonSets, ShowTheChosenAnswers)
{
    const ButtonSetCase &c = GetParam();
    DialogWidget dialog;
    // Each case starts from a new dialog, so an earlier code cannot leave its buttons behind here.
    dialog.setButtons(c.code);
    EXPECT_EQ(!button(dialog, "dialogAcceptBtn")->isHidden(), c.accept);
    EXPECT_EQ(!button(dialog, "dialogRejectBtn")->isHidden(), c.reject);
    EXPECT_EQ(!button(dialog, "dialogCancelBtn")->isHidden(), c.cancel);
    EXPECT_EQ(dialog.findChild<QWidget *>("dialogBottom")->maximumHeight(), c.bottomMaxHeight);
}

// The last argument names each instance after its case, so a failure reads as, for example,
// Codes/DialogWidgetButtonSets.ShowTheChosenAnswers/AcceptCancel.
INSTANTIATE_TEST_SUITE_P(Codes, DialogWidgetButtonSets,
                         ::testing::Values(ButtonSetCase{"None", 0x0000, false, false, false, 0},
                                           ButtonSetCase{"Accept", 0x0004, true, false, false, 46},
                                           ButtonSetCase{"AcceptCancel", 0x4004, true, false, true, 46},
                                           ButtonSetCase{"AcceptReject", 0x8004, true, true, false, 46},
                                           ButtonSetCase{"Cancel", 0x4000, false, false, true, 46},
                                           ButtonSetCase{"Reject", 0x8000, false, true, false, 46},
                                           ButtonSetCase{"RejectCancel", 0xC000, false, true, true, 46},
                                           // Codes outside the table leave a new dialog's three buttons.
                                           ButtonSetCase{"AllThreeIsNotATableCode", 0xC004, true, true, true,
                                                         46},
                                           ButtonSetCase{"Unknown", 0x0001, true, true, true, 46}),
                         [](const ::testing::TestParamInfo<ButtonSetCase> &info) { return info.param.name; });

// After 0x4004 shows Accept and Cancel, 0xC004 is not in the table and changes nothing, so Reject
// stays hidden rather than coming back.
TEST(DialogWidget, UnknownCodeKeepsTheButtonsOfTheLastKnownOne)
{
    DialogWidget dialog;
    dialog.setButtons(0x4004);
    dialog.setButtons(0xC004);
    EXPECT_FALSE(button(dialog, "dialogAcceptBtn")->isHidden());
    EXPECT_TRUE(button(dialog, "dialogRejectBtn")->isHidden());
    EXPECT_FALSE(button(dialog, "dialogCancelBtn")->isHidden());
}

TEST(DialogWidget, NewDialogHoldsCancelAndIsFramed)
{
    DialogWidget dialog;
    // 2 is the answer the Cancel and title-bar close cases return, so a dialog nobody has answered
    // reads as cancelled.
    EXPECT_EQ(dialog.answer(), 2);
    EXPECT_FALSE(dialog.isClosed());
    EXPECT_EQ(dialog.objectName(), QStringLiteral("dialogWidget"));
    EXPECT_EQ(dialog.titleBar()->objectName(), QStringLiteral("dialogTitle"));
    EXPECT_EQ(dialog.titleBar()->height(), 35);
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
    // The title bar's window buttons are all off; the close button appears on request.
    auto *close = dialog.titleBar()->findChild<QPushButton *>("ButtonClose");
    // Hidden until showCloseButton is called, as the next two checks trace.
    EXPECT_TRUE(close->isHidden());
    dialog.showCloseButton();
    EXPECT_FALSE(close->isHidden());
    EXPECT_FALSE(dialog.styleSheet().isEmpty());
}

struct AnswerCase
{
    std::string name;
    const char *buttonName;
    bool onTitleBar;
    int answer;
    int accepts, rejects, cancels;
};

// Each case names the button to click, whether it lives on the title bar, the answer runModal must
// return and how often each of the three signals must fire.
class DialogWidgetAnswers : public ::testing::TestWithParam<AnswerCase>
{
};

TEST_P(DialogWidgetAnswers, EachButtonEndsTheRunWithItsAnswer)
{
    const AnswerCase &c = GetParam();
    DialogWidget dialog;
    dialog.setButtons(0xC000); // the answers are delivered whether or not their button shows
    dialog.showCloseButton();
    QSignalSpy accepted(&dialog, &DialogWidget::signalAccept);
    QSignalSpy rejected(&dialog, &DialogWidget::signalReject);
    QSignalSpy cancelled(&dialog, &DialogWidget::signalCancel);
    QPushButton *target = c.onTitleBar ? dialog.titleBar()->findChild<QPushButton *>(c.buttonName)
                                       : button(dialog, c.buttonName);
    ASSERT_NE(target, nullptr);
    // Starts true, so the check below fails unless the timer callback actually ran and saw the
    // dialog still open.
    bool closedWhileRunning = true;
    // A zero-delay timer fires only once runModal's loop is processing events, so the click lands
    // inside the running modal session.
    QTimer::singleShot(0, target, [&] {
        closedWhileRunning = dialog.isClosed();
        target->click();
    });
    // runModal returns the clicked button's answer; answer() keeps it afterwards, and the dialog
    // ends closed and hidden.
    EXPECT_EQ(dialog.runModal(), c.answer);
    EXPECT_EQ(dialog.answer(), c.answer);
    EXPECT_FALSE(closedWhileRunning);
    EXPECT_TRUE(dialog.isClosed());
    EXPECT_FALSE(dialog.isVisible());
    // Exactly one of the three signals fires, and only once, for each button.
    EXPECT_EQ(accepted.count(), c.accepts);
    EXPECT_EQ(rejected.count(), c.rejects);
    EXPECT_EQ(cancelled.count(), c.cancels);
}

INSTANTIATE_TEST_SUITE_P(Buttons, DialogWidgetAnswers,
                         ::testing::Values(AnswerCase{"Accept", "dialogAcceptBtn", false, 0, 1, 0, 0},
                                           AnswerCase{"Reject", "dialogRejectBtn", false, 1, 0, 1, 0},
                                           AnswerCase{"Cancel", "dialogCancelBtn", false, 2, 0, 0, 1},
                                           AnswerCase{"TitleBarClose", "ButtonClose", true, 2, 0, 0, 1}),
                         [](const ::testing::TestParamInfo<AnswerCase> &info) { return info.param.name; });

// The first run is answered with Accept (0); the second is closed without any button and must give
// 2, so a run does not carry over the previous run's answer.
TEST(DialogWidget, CloseWithoutAButtonAnswersCancelEvenAfterAnAccept)
{
    DialogWidget dialog;
    QTimer::singleShot(0, &dialog, [&] { button(dialog, "dialogAcceptBtn")->click(); });
    ASSERT_EQ(dialog.runModal(), 0);
    // Second run: closed from outside (as the window manager or a timeout would).
    QTimer::singleShot(0, &dialog, [&] { dialog.close(); });
    EXPECT_EQ(dialog.runModal(), 2);
    EXPECT_TRUE(dialog.isClosed());
}

// showModeless returns without blocking; isClosed turns false on each show and true on each close,
// including a second show after a close.
TEST(DialogWidget, ModelessShowReturnsAtOnceAndTracksClosing)
{
    DialogWidget dialog;
    dialog.setButtons(0);
    dialog.showModeless();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.isClosed());
    dialog.close();
    EXPECT_TRUE(dialog.isClosed());
    EXPECT_FALSE(dialog.isVisible());
    dialog.showModeless();
    EXPECT_FALSE(dialog.isClosed());
    dialog.close();
}

// The content is created outside the dialog's scope so it can be checked after the dialog is
// destroyed.
TEST(DialogWidget, ContentReplacesTheTipAndStaysTheCallers)
{
    auto *content = new ResetFactoryTipWidget;
    {
        DialogWidget dialog;
        dialog.setTitle("Reset");
        dialog.setContentWidget(content);
        EXPECT_TRUE(dialog.findChild<QLabel *>("dialogTipLabel")->isHidden());
        // setContentWidget reparents the content into the dialogCenter widget and hides the tip
        // label in its place.
        EXPECT_EQ(content->parentWidget(), dialog.findChild<QWidget *>("dialogCenter"));
        EXPECT_EQ(dialog.titleBar()->titleContent(), QStringLiteral("Reset"));
        // The caller takes the content back before the dialog goes.
        content->setParent(nullptr);
    }
    // Still 450x200 after leaving the dialog, and its image label still holds a picture, so
    // detaching it left the content intact.
    EXPECT_EQ(content->size(), QSize(450, 200));
    auto *picture = content->findChild<QLabel *>("label_image");
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->pixmap(Qt::ReturnByValue).isNull());
    delete content;
}

} // namespace
