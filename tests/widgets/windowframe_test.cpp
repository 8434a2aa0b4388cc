// The main window without a chassis: its frame, navigation, keys and the hooks that
// reach it from outside (waking from sleep, the tray).
#include "common/languagetable.h"
#include "platform/powerresume.h"
#include "support/testpaths.h"
#include "widgets/mymodel.h"
#include "widgets/widget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class WindowFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The shipped configuration, no port: the window without a chassis.
        qputenv("KESTREL_CONFIG", QFile::encodeName(QDir(TestPaths::binDir()).filePath("Config/Config.ini")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
        languageTable().loadFile(QDir(TestPaths::binDir()).filePath("LanguageEN_COMMON.xml"));
        window = std::make_unique<Widget>(dir.filePath("flag.txt"), quint16(0));
    }
    template <typename T> T *child(const char *name) const { return window->findChild<T *>(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    std::unique_ptr<Widget> window;
};

TEST_F(WindowFrameTest, NavigationShowsOnePageAndTheApplyButtonOnlyWithTheAlarmPage)
{
    auto *stack = child<QStackedWidget>("pageStack");
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->currentIndex(), 0);
    EXPECT_TRUE(child<QPushButton>("navOutput")->isChecked());
    const struct
    {
        const char *button;
        int page;
        bool apply;
    } rows[] = {{"navFirmware", 3, false}, {"navAlarm", 1, true}, {"navSelfCheck", 2, false}, {"navOutput", 0, false}};
    window->show();
    for (const auto &r : rows) {
        SCOPED_TRACE(r.button);
        child<QPushButton>(r.button)->click();
        EXPECT_EQ(stack->currentIndex(), r.page);
        int checked = 0;
        for (const char *b : {"navOutput", "navFirmware", "navAlarm", "navSelfCheck"})
            checked += child<QPushButton>(b)->isChecked() ? 1 : 0;
        EXPECT_EQ(checked, 1);
        EXPECT_TRUE(child<QPushButton>(r.button)->isChecked());
        EXPECT_EQ(child<QPushButton>("applyButton")->isVisible(), r.apply);
    }
}

TEST_F(WindowFrameTest, FirmwarePageStartsEmptyWithItsStartButtonOff)
{
    EXPECT_TRUE(child<QLineEdit>("packagePathEdit")->isReadOnly());
    EXPECT_FALSE(child<QPushButton>("startRenewButton")->isEnabled());
    child<QLineEdit>("packagePathEdit")->setText("/some/folder");
    EXPECT_TRUE(child<QPushButton>("startRenewButton")->isEnabled());
    EXPECT_EQ(window->versionText(), "Kestrel V1.0.0");
    EXPECT_EQ(window->firmwareModel()->rowCount(), 0);
}

TEST_F(WindowFrameTest, AltArrowsStayOnTheOnlyScreen)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->move(40, 30);
    const QPoint before = window->pos();
    QTest::keyClick(window.get(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(window->pos(), before);
    QTest::keyClick(window.get(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(window->pos(), before);
}

TEST_F(WindowFrameTest, WakingFromSleepReconnectsAfterFiveSeconds)
{
    auto *power = window->findChild<PowerResume *>();
    ASSERT_NE(power, nullptr);
    power->onPrepareForSleep(true); // going to sleep: nothing
    power->onPrepareForSleep(false);
    QTest::qWait(4000);
    EXPECT_TRUE(window->reconnectAllowed());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->reconnectAllowed(); }, 3000));
    EXPECT_EQ(child<QLabel>("statusLabel")->text(), "Connecting to the serial port...");
}

TEST_F(WindowFrameTest, HideButtonAndTheTrayClickToggleTheWindow)
{
    window->show();
    child<QPushButton>("hideButton")->click();
    EXPECT_FALSE(window->isVisible());
    window->on_activatedSysTrayIcon(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(window->isVisible());
    window->on_activatedSysTrayIcon(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window->isVisible());
    window->on_activatedSysTrayIcon(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(window->isVisible());
}

} // namespace

namespace {

void sendMouse(QWidget *w, QEvent::Type type, const QPoint &local, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, local, w->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST_F(WindowFrameTest, TheTitleRowDragsTheWindowAndABorderResizesItUnlessItsSizeIsFixed)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->move(100, 100);
    const QPoint start = window->pos();

    // A drag in the title row moves the window by the whole distance.
    sendMouse(window.get(), QEvent::MouseButtonPress, {300, 10}, Qt::LeftButton);
    sendMouse(window.get(), QEvent::MouseMove, {340, 40}, Qt::LeftButton);
    sendMouse(window.get(), QEvent::MouseButtonRelease, {340, 40}, Qt::NoButton);
    EXPECT_EQ(window->pos(), start + QPoint(40, 30));

    // A drag that starts on the right border widens a resizable window.
    window->setMaximumSize(2000, 2000);
    const QSize before = window->size();
    const int x = before.width() - 2;
    sendMouse(window.get(), QEvent::MouseButtonPress, {x, 300}, Qt::LeftButton);
    sendMouse(window.get(), QEvent::MouseMove, {x + 50, 300}, Qt::LeftButton);
    sendMouse(window.get(), QEvent::MouseButtonRelease, {x + 50, 300}, Qt::NoButton);
    EXPECT_EQ(window->size(), before + QSize(50, 0));

    // The program gives its window a fixed size: the border then does nothing.
    window->setFixedSize(901, 551);
    sendMouse(window.get(), QEvent::MouseButtonPress, {899, 300}, Qt::LeftButton);
    sendMouse(window.get(), QEvent::MouseMove, {949, 300}, Qt::LeftButton);
    sendMouse(window.get(), QEvent::MouseButtonRelease, {949, 300}, Qt::NoButton);
    EXPECT_EQ(window->size(), QSize(901, 551));
}

} // namespace
