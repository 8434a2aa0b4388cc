// The loading content: its turning picture and the thread that ticks it.
#include "widgets/loaddingthread.h"
#include "widgets/loadtipwidget.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace {

// This requires the widget to have a QLabel child named loadTipPicture, and it returns a copy of
// that label's pixmap as an image.
QImage pictureOf(const LoadTipWidget &widget)
{
    return widget.findChild<QLabel *>("loadTipPicture")->pixmap(Qt::ReturnByValue).toImage();
}

TEST(LoadTipWidget, AngleRunsThroughBothUprightPositions)
{
    LoadTipWidget widget;
    // The angle is shared by the whole process; bring it to 0 first.
    for (int i = 0; i < 13 && LoadTipWidget::angle() != 0; ++i)
        widget.slot_updateLoadding();
    // Thirteen steps are always enough, because the angle runs through 13 values, 0 to 360 in
    // steps of 30. For example, from 30 it takes 12 steps to reach 0.
    ASSERT_EQ(LoadTipWidget::angle(), 0);

    std::vector<int> seen;
    for (int i = 0; i < 14; ++i) {
        widget.slot_updateLoadding();
        seen.push_back(LoadTipWidget::angle());
    }
    // Both 360 and 0 appear, so one full turn takes 13 steps, and the 14th step starts again at
    // 30.
    const std::vector<int> expected{30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330, 360, 0, 30};
    EXPECT_EQ(seen, expected);
}

TEST(LoadTipWidget, EachStepTurnsThePicture)
{
    LoadTipWidget widget;
    widget.slot_updateLoadding();
    const QImage first = pictureOf(widget);
    widget.slot_updateLoadding();
    const QImage second = pictureOf(widget);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(40, 40));
    EXPECT_EQ(second.size(), QSize(40, 40));
    // Two steps in a row must give different 40×40 images, so each step redraws the picture at its
    // new angle.
    EXPECT_NE(first, second);
}

TEST(LoadTipWidget, StopLetsAtMostOneMoreTickThrough)
{
    LoadTipWidget widget;
    LoaddingThread *thread = widget.loaddingThread();
    QSignalSpy ticks(thread, &LoaddingThread::updateLoadding);
    QSignalSpy finished(thread, &QThread::finished);
    widget.startLoading();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.count() >= 1; }, 5000));
    EXPECT_TRUE(widget.stopLoading());
    // This count is taken after stopLoading has returned. A tick the thread was already emitting
    // can still arrive, so one extra tick is allowed.
    const int ticksAtStop = ticks.count();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() >= 1; }, 5000));
    EXPECT_LE(ticks.count(), ticksAtStop + 1);
    EXPECT_FALSE(thread->isRunning());
}

TEST(LoadTipWidget, RestartSoonAfterStopKeepsTheSameThreadTurning)
{
    LoadTipWidget widget;
    LoaddingThread *thread = widget.loaddingThread();
    QSignalSpy started(thread, &QThread::started);
    QSignalSpy finished(thread, &QThread::finished);
    QSignalSpy ticks(thread, &LoaddingThread::updateLoadding);

    widget.startLoading();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.count() >= 1; }, 5000));
    // Right after a tick the thread is asleep for the next 500 ms: stop and start again.
    widget.stopLoading();
    widget.startLoading();
    // The restart comes while the thread sleeps, so the stop request is cleared before the thread
    // wakes and checks it. The same run goes on, which is why started stays at 1 and finished at
    // 0.
    EXPECT_FALSE(thread->stopRequested());

    const int anglesBefore = LoadTipWidget::angle();
    const int ticksBefore = ticks.count();
    // Waiting for two new ticks makes sure at least one of them was emitted after the restart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.count() >= ticksBefore + 2; }, 5000));
    QTest::qWait(0); // deliver the queued steps
    QCoreApplication::processEvents();
    EXPECT_NE(LoadTipWidget::angle(), anglesBefore);
    EXPECT_TRUE(thread->isRunning());
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(finished.count(), 0);

    // The thread is stopped and finished before the widget goes out of scope, so the test ends
    // with no thread running.
    widget.stopLoading();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() >= 1; }, 5000));
}

TEST(LoadTipWidget, StartAfterTheThreadEndedRunsItAgain)
{
    LoadTipWidget widget;
    LoaddingThread *thread = widget.loaddingThread();
    QSignalSpy finished(thread, &QThread::finished);
    QSignalSpy ticks(thread, &LoaddingThread::updateLoadding);
    widget.startLoading();
    widget.stopLoading();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() >= 1; }, 5000));
    const int ticksBefore = ticks.count();
    // Once the thread has finished, startLoading must start the same thread object again, not
    // leave it idle.
    widget.startLoading();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.count() > ticksBefore; }, 5000));
    EXPECT_TRUE(thread->isRunning());
}

// The QPointer goes null when the thread object is deleted. So destroying the widget while the
// thread runs must end the thread and delete it.
TEST(LoadTipWidget, DestroyedWhileTurningJoinsItsThread)
{
    QPointer<LoaddingThread> thread;
    {
        LoadTipWidget widget;
        thread = widget.loaddingThread();
        QSignalSpy started(thread.data(), &QThread::started);
        widget.startLoading();
        ASSERT_TRUE(QTest::qWaitFor([&] { return started.count() >= 1; }, 5000));
        ASSERT_TRUE(thread->isRunning());
    }
    EXPECT_TRUE(thread.isNull());
}

TEST(LoadTipWidget, ShowsTheLoadingLayout)
{
    LoadTipWidget widget;
    // The fixed sizes here are 360×210 for the widget, 40×40 for the picture and 360×38 for the
    // text.
    EXPECT_EQ(widget.size(), QSize(360, 210));
    EXPECT_EQ(widget.findChild<QLabel *>("loadTipPicture")->size(), QSize(40, 40));
    EXPECT_EQ(widget.findChild<QLabel *>("loadTipText")->size(), QSize(360, 38));
    EXPECT_FALSE(pictureOf(widget).isNull());
}

} // namespace
