// The quit confirmation: its two layouts, its answers, its warning mark and dragging.
#include "widgets/msgbox.h"

#include "common/languagetable.h"
#include "support/testpaths.h"
#include "widgets/applicationlook.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <string>

namespace {

// A program folder of its own as the current directory, with "./Config/Config.ini"
// holding the given language line (none at all when the line is empty).
class ProgramFolder
{
public:
    // Remembers the current directory and whether the configuration override variable was set,
    // with its value, so the destructor can put both back exactly. m_dir is declared first, so the
    // temporary folder already exists when the body runs.
    explicit ProgramFolder(const QByteArray &languageLine)
        : m_previousDir(QDir::currentPath()), m_hadOverride(qEnvironmentVariableIsSet("KESTREL_CONFIG")),
          m_override(qgetenv("KESTREL_CONFIG"))
    {
        // Cleared while the object lives, so a value set in the test's environment cannot take
        // part. It is put back in the destructor only if it had been set.
        qunsetenv("KESTREL_CONFIG");
        // The Config folder is made even for an empty language line, so the unconfigured case
        // still has the folder, just no Config.ini in it.
        QDir(m_dir.path()).mkpath("Config");
        if (!languageLine.isEmpty()) {
            QFile ini(m_dir.filePath("Config/Config.ini"));
            // If the file cannot be opened, nothing is written and the folder looks like the
            // unconfigured case.
            if (ini.open(QIODevice::WriteOnly))
                ini.write("[OptLan]\n" + languageLine + "\n");
        }
        // Switched last, after the file exists, so the relative path ./Config/Config.ini resolves
        // inside the temporary folder.
        QDir::setCurrent(m_dir.path());
    }
    ~ProgramFolder()
    {
        // The destructor body runs before the members are destroyed, so the previous directory is
        // current again before QTemporaryDir removes its folder.
        QDir::setCurrent(m_previousDir);
        // If the variable was unset before, it stays unset, because the constructor already
        // removed it.
        if (m_hadOverride)
            qputenv("KESTREL_CONFIG", m_override);
    }

private:
    QTemporaryDir m_dir;
    QString m_previousDir;
    bool m_hadOverride;
    QByteArray m_override;
};

// Expected geometry for one configured language: box width, the x of the OK and Cancel buttons,
// and the message label's width. Height and y positions are the same in every case.
struct LayoutCase
{
    std::string name;
    QByteArray languageLine;
    int width;
    int okX;
    int cancelX;
    int textWidth;
};

class MsgboxLayouts : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(MsgboxLayouts, FollowTheConfiguredLanguage)
{
    const LayoutCase &c = GetParam();
    ProgramFolder folder(c.languageLine);
    // Built while the case's folder is current, so anything the box reads from ./Config at
    // construction comes from this case's file.
    Msgbox box("Quit?", "Tip", "OK", "Cancel");
    EXPECT_EQ(box.width(), c.width);
    EXPECT_EQ(box.height(), 167);
    auto *ok = box.findChild<QPushButton *>("msgboxOkBtn");
    auto *cancel = box.findChild<QPushButton *>("msgboxCancelBtn");
    auto *close = box.findChild<QPushButton *>("msgboxCloseBtn");
    auto *text = box.findChild<QLabel *>("msgboxText");
    ASSERT_TRUE(ok && cancel && close && text);
    // Both buttons sit on the same row, y 119, each 75x30; only their x changes with the layout.
    EXPECT_EQ(ok->geometry(), QRect(c.okX, 119, 75, 30));
    EXPECT_EQ(cancel->geometry(), QRect(c.cancelX, 119, 75, 30));
    // The close control hugs the right edge. For example, 410 - 30 = 380 for English and 332 - 30
    // = 302 otherwise.
    EXPECT_EQ(close->geometry(), QRect(c.width - 30, 5, 20, 20));
    // Right of the warning mark, inside the box.
    EXPECT_EQ(text->geometry(), QRect(96, 42, c.textWidth, 72));
    EXPECT_EQ(text->text(), QStringLiteral("Quit?"));
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
}

// Only the exact lowercase "language=en" gives the wide 410 layout; "EN", "cn" and a missing file
// all give 332. In both layouts the label ends 16 px short of the edge: 96 + 298 = 394 of 410, and
// 96 + 220 = 316 of 332.
INSTANTIATE_TEST_SUITE_P(Languages, MsgboxLayouts,
                         ::testing::Values(LayoutCase{"English", "language=en", 410, 105, 240, 298},
                                           LayoutCase{"Chinese", "language=cn", 332, 50, 210, 220},
                                           LayoutCase{"UpperCaseIsNotEnglish", "language=EN", 332, 50, 210,
                                                      220},
                                           LayoutCase{"NoConfiguration", "", 332, 50, 210, 220}),
                         [](const ::testing::TestParamInfo<LayoutCase> &info) { return info.param.name; });

// One button to click: its object name, the value exec() must return, and whether the companion
// widget ends up hidden.
struct AnswerCase
{
    std::string name;
    const char *button;
    int result;
    bool companionClosed;
};

class MsgboxAnswers : public ::testing::TestWithParam<AnswerCase>
{
};

TEST_P(MsgboxAnswers, EndTheRunAndCloseTheCompanionOnlyOnOk)
{
    const AnswerCase &c = GetParam();
    QWidget companion;
    companion.show();
    Msgbox box("Quit?", "Tip", "OK", "Cancel", &companion);
    // A zero timer fires only once exec() has started its event loop, so the click happens while
    // the box is modal. Using the box as context drops the call if the box is gone.
    QTimer::singleShot(0, &box, [&] { box.findChild<QPushButton *>(c.button)->click(); });
    EXPECT_EQ(box.exec(), c.result);
    EXPECT_FALSE(box.isVisible());
    // The companion is hidden exactly when companionClosed is set: after OK, not after Cancel or
    // the close control.
    EXPECT_EQ(!companion.isVisible(), c.companionClosed);
}

INSTANTIATE_TEST_SUITE_P(Buttons, MsgboxAnswers,
                         ::testing::Values(AnswerCase{"Ok", "msgboxOkBtn", 1, true},
                                           AnswerCase{"Cancel", "msgboxCancelBtn", 0, false},
                                           AnswerCase{"Close", "msgboxCloseBtn", 0, false}),
                         [](const ::testing::TestParamInfo<AnswerCase> &info) { return info.param.name; });

// The same box is run twice. The second exec() answers 0, so an earlier OK does not stick to the
// object.
TEST(Msgbox, CancelAfterAnEarlierOkAnswersZero)
{
    Msgbox box("Quit?", "Tip", "OK", "Cancel");
    QTimer::singleShot(0, &box, [&] { box.findChild<QPushButton *>("msgboxOkBtn")->click(); });
    ASSERT_EQ(box.exec(), 1);
    QTimer::singleShot(0, &box, [&] { box.findChild<QPushButton *>("msgboxCancelBtn")->click(); });
    EXPECT_EQ(box.exec(), 0);
}

// The Chinese layout is used so the mark's place is the one measured here: x 40 to 83 and y 56 to
// 99, a 44x44 square of 1936 pixels.
TEST(Msgbox, WarningMarkIsDrawn)
{
    ProgramFolder folder("language=cn");
    Msgbox box("Quit?", "Tip", "OK", "Cancel");
    // grab() renders the widget without showing it.
    const QImage image = box.grab().toImage();
    int orange = 0;
    for (int y = 56; y < 100; ++y) {
        for (int x = 40; x < 84; ++x) {
            const QColor p = image.pixelColor(x, y);
            // Pixels counted as orange have red above 230, green between 81 and 129, and blue
            // below 50. The count must pass 300, about 15% of the square.
            if (p.red() > 230 && p.green() > 80 && p.green() < 130 && p.blue() < 50)
                ++orange;
        }
    }
    // The mark fills a good part of its 44x44 place; without it the box is plain grey.
    EXPECT_GT(orange, 300);
}

// The real quit texts of both languages, in the program's font: each wraps into the
// message's place, right of the warning mark, without being cut.
TEST(Msgbox, QuitWarningsWrapBesideTheMarkInBothLanguages)
{
    // Applied before any box is made, so the label's font metrics below are those of the program's
    // font.
    ApplicationLook::apply();
    for (const char *language : {"en", "cn"}) {
        // One ProgramFolder per language. Each is destroyed at the end of its iteration, restoring
        // the directory before the next language is set up.
        ProgramFolder folder(QByteArray("language=") + language);
        LanguageTable texts;
        ASSERT_TRUE(
            texts.loadFile(QDir(TestPaths::binDir())
                               .filePath(LanguageTable::fileForLanguage(QString::fromLatin1(language)))));
        for (const QString &message : {texts.zhCloseTip, texts.zhChildCardIsUpgradingIsooTip}) {
            ASSERT_FALSE(message.isEmpty());
            Msgbox box(message, texts.zhTip, texts.zhOk, texts.zhCancel);
            // Shown so the label's geometry and contents rect are final before they are measured.
            box.show();
            auto *text = box.findChild<QLabel *>("msgboxText");
            auto *mark = box.findChild<QPushButton *>("msgboxWarning");
            ASSERT_TRUE(text && mark);
            EXPECT_TRUE(text->wordWrap()) << language;
            EXPECT_FALSE(text->geometry().intersects(mark->geometry())) << language;
            EXPECT_TRUE(box.rect().contains(text->geometry())) << language;
            // Every line of the wrapped text fits the label's height.
            const QRect needed = text->fontMetrics().boundingRect(
                QRect(0, 0, text->contentsRect().width(), 10000), Qt::TextWordWrap, message);
            // The 10000 px tall rectangle leaves height effectively unbounded, so boundingRect
            // returns the height word wrapping needs at the label's content width. That height
            // must not exceed what the label has.
            EXPECT_LE(needed.height(), text->contentsRect().height())
                << language << ": " << message.toStdString();
            // Catches a single unbreakable word wider than the line, which word wrap cannot split.
            EXPECT_LE(needed.width(), text->contentsRect().width()) << language;
            box.hide();
        }
    }
}

// The box opens over the window it was asked to centre on, not in the screen's middle;
// without a shown window it stays on the screen.
TEST(Msgbox, OpensCentredOverTheWindow)
{
    QWidget window;
    window.setGeometry(40, 30, 700, 500);
    window.show();
    Msgbox box("Quit?", "Tip", "OK", "Cancel");
    // Called before exec(), so the position applies when the box is first shown.
    box.centreOver(&window);
    QPoint centre;
    // The centre is sampled inside the modal loop, after the box has been shown and placed.
    QTimer::singleShot(0, &box, [&] {
        centre = box.frameGeometry().center();
        box.findChild<QPushButton *>("msgboxCancelBtn")->click();
    });
    box.exec();
    // A tolerance of 1 in Manhattan length allows for integer rounding of the two frame centres.
    EXPECT_LE((centre - window.frameGeometry().center()).manhattanLength(), 1)
        << centre.x() << "," << centre.y();

    // With the window hidden, only containment in the screen's available area is checked, not the
    // centre.
    window.hide();
    QTimer::singleShot(0, &box, [&] {
        centre = box.frameGeometry().center();
        box.findChild<QPushButton *>("msgboxCancelBtn")->click();
    });
    box.exec();
    EXPECT_TRUE(box.screen()->availableGeometry().contains(box.frameGeometry()));
}

// The close control is a cross, not a bar: its picture has ink on both diagonals.
TEST(Msgbox, CloseControlIsACross)
{
    Msgbox box("Quit?", "Tip", "OK", "Cancel");
    auto *close = box.findChild<QPushButton *>("msgboxCloseBtn");
    ASSERT_NE(close, nullptr);
    const QImage image = close->grab().toImage();
    const int w = image.width();
    const int h = image.height();
    // A pixel counts as ink when its grey level is above 150.
    auto light = [&](int x, int y) { return qGray(image.pixel(x, y)) > 150; };
    // Points on the two diagonals, away from the centre, where a horizontal bar has none.
    int onDiagonals = 0;
    // Samples from 30% to 40% of the width on three diagonal arms, with rows scaled by h/w so
    // non-square pictures still follow the diagonals. For w = 20, i runs 6 to 8: nine samples, of
    // which at least three must be light.
    for (int i = w * 3 / 10; i <= w * 4 / 10; ++i) {
        onDiagonals += light(i, i * h / w) ? 1 : 0;
        onDiagonals += light(w - 1 - i, i * h / w) ? 1 : 0;
        onDiagonals += light(i, h - 1 - i * h / w) ? 1 : 0;
    }
    EXPECT_GE(onDiagonals, 3);
    // The middle row away from the centre is dark: no bar across.
    EXPECT_FALSE(light(w / 5, h / 2));
    EXPECT_FALSE(light(w - 1 - w / 5, h / 2));
}

TEST(Msgbox, DragsWithTheLeftButton)
{
    Msgbox box("Quit?", "Tip", "OK", "Cancel");
    box.move(200, 200);
    auto send = [&](QEvent::Type type, QPoint local, QPoint global, Qt::MouseButton b,
                    Qt::MouseButtons held) {
        QMouseEvent event(type, local, global, b, held, Qt::NoModifier);
        QApplication::sendEvent(&box, &event);
    };
    // The box sits at 200,200. A press at local 20,20 is global 220,220, so the grab point is
    // 20,20 inside the box.
    send(QEvent::MouseButtonPress, {20, 20}, {220, 220}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {320, 120}, {520, 320}, Qt::NoButton, Qt::LeftButton);
    // The move to global 520,320 is a shift of (300,100) from the press, so the box moves from
    // 200,200 to 500,300.
    EXPECT_EQ(box.pos(), QPoint(500, 300));
    send(QEvent::MouseButtonRelease, {20, 20}, {520, 320}, Qt::LeftButton, Qt::NoButton);
    // After the release, a move with no button held must leave the box where it is.
    send(QEvent::MouseMove, {40, 40}, {540, 340}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(box.pos(), QPoint(500, 300));
}

} // namespace
