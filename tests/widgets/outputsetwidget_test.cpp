// The output settings page in the main window against the chassis simulator's output
// card: card classes, preset and custom writes, the refusals, the read-back, the factory
// reset and the loading overlay's time-out.
#include "support/testpaths.h"
#include "widgets/mainwindowfixture.h"

#include "outputsetwidget.h"
#include "systemcontrol/controllercallqueue.h"
#include "systemcontrol/resultmodel.h"
#include "widgets/combobox.h"
#include "widgets/dialogwidget.h"
#include "widgets/spinbox.h"
#include "widgets/splitmoderadiobutton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>

using WindowTesting::MainWindowTest;

#if defined(KESTREL_HAS_SIM)

namespace {

class OutputPageTest : public MainWindowTest
{
protected:
    // The window against a simulator that logs every frame; returns once the page has
    // shown the card's first read-back and the read is over.
    void startPage(const QStringList &simOptions = {})
    {
        startWindow(QStringList{"--verbose"} + simOptions);
        ASSERT_TRUE(waitForVersions("V1.0.0", "F1.0.0")) << m_sim->log().toStdString();
        m_page = m_window->findChild<OutputSetWidget *>(QStringLiteral("OutputSetWidget"));
        ASSERT_NE(m_page, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_page->readBack().isEmpty(); }, 10000));
        settle();
    }

    // Waits until the controller calls have run, their replies are in and nothing the
    // replies start (a read after a write) is left: the queue stays idle and the overlay
    // closed for a while.
    void settle()
    {
        const auto quiet = [&] {
            return !MainController::instance()->callQueue()->busy() && !(m_page && m_page->loadingShown());
        };
        for (int round = 0; round < 40; ++round) {
            if (!QTest::qWaitFor(quiet, 10000))
                break;
            QTest::qWait(500);
            if (quiet())
                return;
        }
        ADD_FAILURE() << "the output page did not settle";
    }

    // Reads the card again (the refresh button) and waits for the read-back.
    OutputTimingRecord refresh()
    {
        w<QPushButton>("outputRefreshButton")->click();
        settle();
        EXPECT_FALSE(m_page->readBack().isEmpty());
        return m_page->readBack().value(0);
    }

    template <typename T> T *w(const char *name) const
    {
        T *found = m_page->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Timing writes the simulator received, as the hex of their payloads.
    QStringList timingWrites()
    {
        QStringList writes;
        const QRegularExpression line(QStringLiteral("request 1000300 write ([0-9a-f ]+)"));
        auto it = line.globalMatch(m_sim->log());
        while (it.hasNext())
            writes << it.next().captured(1).trimmed();
        return writes;
    }

    // The operator switches to the custom layout with the advanced box open.
    void openAdvanced()
    {
        w<QRadioButton>("customRadio")->click();
        w<QCheckBox>("advancedBox")->click();
        ASSERT_TRUE(w<QCheckBox>("advancedBox")->isChecked());
    }

    // Frames of one command the simulator received, as "<write|read> <payload hex>".
    QStringList requests(const char *command)
    {
        QStringList found;
        const QRegularExpression line(QStringLiteral("request %1 ((?:write|read) [0-9a-f ]+)").arg(command));
        auto it = line.globalMatch(m_sim->log());
        while (it.hasNext())
            found << it.next().captured(1).trimmed();
        return found;
    }

    // The operator chooses a preset and applies it.
    void applyPreset(const char *resolution, const char *rate)
    {
        w<QComboBox>("resolutionSelector")->setCurrentText(resolution);
        w<QComboBox>("frameRateSelector")->setCurrentText(rate);
        ASSERT_EQ(w<QComboBox>("resolutionSelector")->currentText(), resolution);
        ASSERT_EQ(w<QComboBox>("frameRateSelector")->currentText(), rate);
        w<QPushButton>("timingApplyButton")->click();
        settle();
    }

    OutputSetWidget *m_page = nullptr;
};

// The longest pause of the GUI thread's event loop while it runs: a 5 ms timer's ticks.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_clock.start();
        m_timer.start();
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

std::list<ST_OutputWidgetData> cardsOfEveryClass()
{
    return {{1, "Out02 DVI Output Card"},
            {2, "Out03 4K Output Card"},
            {3, "Out04 HDMI 2K Output Card"},
            {4, "Out05 SDI Output Card"},
            {0, "OUTPUT_1xDP1.2_1xHDMI2.0_4xHDMI1.3"}};
}

} // namespace

TEST_F(OutputPageTest, EachCardClassGivesItsSelectorsAndEnabledStates)
{
    startPage();
    emit m_window->sendfirewaretooutputwidget(cardsOfEveryClass());
    settle();
    auto *cards = w<ComboBox>("cardSelector");
    ASSERT_EQ(cards->count(), 5);

    const struct
    {
        const char *card;
        QStringList resolutions;
        int interfaces;
        bool interfaceEnabled;
        bool passThroughEnabled;
    } cases[] = {
        // The list starts at the DVI card: each case changes the card.
        {"Out03 4K Output Card", OutputChoices::resolutions4KMode(), 2, true, true},
        {"Out02 DVI Output Card", OutputChoices::resolutions2KCard(), 0, false, false},
        {"Out04 HDMI 2K Output Card", OutputChoices::resolutions2KCard(), 0, false, false},
        {"Out05 SDI Output Card", OutputChoices::resolutionsSdi(), 0, false, false},
        {"OUTPUT_1xDP1.2_1xHDMI2.0_4xHDMI1.3", OutputChoices::resolutions4KMode(), 2, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.card);
        cards->setCurrentText(QString::fromLatin1(c.card));
        // Until the card answers, nothing of it is shown as set, nor offered to change.
        EXPECT_FALSE(m_page->valuesKnown());
        EXPECT_FALSE(w<QCheckBox>("passThroughBox")->isEnabled());
        EXPECT_EQ(w<QComboBox>("interfaceSelector")->currentIndex(), -1);
        EXPECT_EQ(w<QComboBox>("frameRateSelector")->count(), 11);
        settle();
        ASSERT_TRUE(m_page->valuesKnown());
        QStringList shown;
        for (int i = 0; i < w<QComboBox>("resolutionSelector")->count(); ++i)
            shown << w<QComboBox>("resolutionSelector")->itemText(i);
        EXPECT_EQ(shown, c.resolutions);
        EXPECT_EQ(w<QComboBox>("interfaceSelector")->count(), c.interfaces);
        EXPECT_EQ(w<QComboBox>("interfaceSelector")->isEnabled(), c.interfaceEnabled);
        EXPECT_EQ(w<QCheckBox>("passThroughBox")->isEnabled(), c.passThroughEnabled);
    }
    // Literal expectations for the two classes operators ask about; the read-back of a
    // card without output modes leaves its class's list and states alone.
    cards->setCurrentText("Out02 DVI Output Card");
    EXPECT_EQ(w<QComboBox>("resolutionSelector")->count(), 26);
    EXPECT_EQ(w<QComboBox>("resolutionSelector")->itemText(0), "1280*960");
    EXPECT_EQ(w<QComboBox>("resolutionSelector")->itemText(25), "4096*2160");
    settle();
    EXPECT_EQ(w<QComboBox>("resolutionSelector")->count(), 26);
    EXPECT_FALSE(w<QCheckBox>("passThroughBox")->isEnabled());
    EXPECT_FALSE(w<QComboBox>("interfaceSelector")->isEnabled());
    EXPECT_EQ(m_page->readBack().value(0).cardIndex, 1); // the DVI card's number
    EXPECT_EQ(w<QComboBox>("resolutionSelector")->currentText(), "1920*1080");
    cards->setCurrentText("Out05 SDI Output Card");
    EXPECT_TRUE(w<QRadioButton>("presetRadio")->isChecked());
    EXPECT_TRUE(w<QRadioButton>("customRadio")->isHidden());
    EXPECT_EQ(w<QComboBox>("resolutionSelector")->count(), 5);
    settle();
    EXPECT_TRUE(w<QRadioButton>("customRadio")->isHidden());
}

TEST_F(OutputPageTest, PresetAt5994WritesItsRateAndAClockInQuarterMegahertz)
{
    startPage();
    // The simulator's power-up timing is a preset one: the preset layout shows it.
    ASSERT_TRUE(w<QRadioButton>("presetRadio")->isChecked());
    EXPECT_EQ(w<QComboBox>("resolutionSelector")->currentText(), "1920*1080");
    w<QComboBox>("frameRateSelector")->setCurrentText("59.94");
    ASSERT_EQ(w<QComboBox>("frameRateSelector")->currentText(), "59.94");
    w<QPushButton>("timingApplyButton")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_page->loadingShown(); }, 2000));
    settle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_page->loadingShown(); }, 3000));
    EXPECT_EQ(statusText(), "Resolution set");

    // Totals 2200 x 1125, 59.94 Hz = 5994 (6a 17), 148.35 MHz rounded down to 148.25 MHz
    // = 14825 (e9 39), both polarities positive, tail ff.
    ASSERT_EQ(timingWrites().size(), 1);
    EXPECT_EQ(timingWrites().first(),
              "00 98 08 80 07 2c 00 58 00 65 04 38 04 05 00 04 00 6a 17 01 01 ff 00 e9 39");
    const OutputTimingRecord r = refresh();
    EXPECT_EQ(r.frameRate100, 5994);
    EXPECT_EQ(r.pixelClock, 14825);
    EXPECT_EQ(r.customTiming, 0);
    EXPECT_EQ(w<QComboBox>("frameRateSelector")->currentText(), "59.94");
}

TEST_F(OutputPageTest, ReadBackOfModeTwoChecks4KAndTheOperatorSwitchesTo2K)
{
    startPage();
    EXPECT_TRUE(w<QRadioButton>("mode4KRadio")->isChecked());
    for (int code = 0; code < 7; ++code)
        EXPECT_FALSE(m_page->findChild<SplitModeRadioButton *>(QStringLiteral("splitButton%1").arg(code))
                         ->isEnabled());
    EXPECT_TRUE(w<QCheckBox>("passThroughBox")->isEnabled());

    w<QRadioButton>("mode2KRadio")->click();
    settle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_page->loadingShown(); }, 3000));
    EXPECT_TRUE(m_sim->log().contains("request 1000103 write 02 00"))
        << m_sim->log().right(2000).toStdString();
    // The card was read again after the write: 2K mode with split 2x2.
    EXPECT_EQ(m_page->readBack().value(0).outputMode, 0);
    EXPECT_TRUE(w<QRadioButton>("mode2KRadio")->isChecked());
    EXPECT_TRUE(w<QRadioButton>("splitRadio0")->isChecked());
    for (int code = 0; code < 7; ++code)
        EXPECT_TRUE(m_page->findChild<SplitModeRadioButton *>(QStringLiteral("splitButton%1").arg(code))
                        ->isEnabled());
    EXPECT_FALSE(w<QCheckBox>("passThroughBox")->isEnabled());
}

TEST_F(OutputPageTest, CustomSizeIn2KModeIsRoundedToWhatTheCardTakes)
{
    startPage();
    w<QRadioButton>("mode2KRadio")->click();
    settle();
    ASSERT_TRUE(w<QRadioButton>("mode2KRadio")->isChecked());
    w<QRadioButton>("customRadio")->click();
    EXPECT_FALSE(w<QCheckBox>("advancedBox")->isEnabled()); // no porches in 2K mode
    w<SpinBox>("widthBox")->setValue(1923);
    w<SpinBox>("heightBox")->setValue(1081);
    w<QPushButton>("timingApplyButton")->click();
    settle();
    EXPECT_EQ(w<SpinBox>("widthBox")->value(), 1920);
    EXPECT_EQ(w<SpinBox>("heightBox")->value(), 1080);
    ASSERT_EQ(timingWrites().size(), 1);
    // Active 1920 (80 07) and 1080 (38 04).
    EXPECT_EQ(timingWrites().first().mid(9, 5), "80 07");
    EXPECT_EQ(timingWrites().first().mid(33, 5), "38 04");
    // The custom-timing byte follows in the settings area.
    EXPECT_TRUE(m_sim->log().contains("request 2000400 write 00 00 00 00 01"));
    const OutputTimingRecord r = refresh();
    EXPECT_EQ(r.hActive, 1920);
    EXPECT_EQ(r.vActive, 1080);
    EXPECT_EQ(r.customTiming, 1);
    EXPECT_TRUE(w<QRadioButton>("customRadio")->isChecked());
}

TEST_F(OutputPageTest, AdvancedFrontPorchOf1024IsRefusedAndNothingIsSent)
{
    startPage();
    openAdvanced();
    w<SpinBox>("hFrontBox")->setValue(1024);
    QSignalSpy results(ResultModel::instance(), &ResultModel::signal_ResultModel_Changed);
    w<QPushButton>("timingApplyButton")->click();
    settle();
    EXPECT_EQ(statusText(), "Value out of range, please set it again");
    EXPECT_TRUE(statusStyle().contains("red"));
    EXPECT_FALSE(m_page->loadingShown());
    EXPECT_TRUE(timingWrites().isEmpty()) << timingWrites().join('\n').toStdString();
    EXPECT_FALSE(m_sim->log().contains("request 2000400 write"));
    EXPECT_TRUE(results.isEmpty());

    // One below the limit goes out.
    w<SpinBox>("hFrontBox")->setValue(88);
    w<QPushButton>("timingApplyButton")->click();
    settle();
    EXPECT_EQ(timingWrites().size(), 1);
}

TEST_F(OutputPageTest, CustomTimingOf601MegahertzIn4KModeIsRefusedThroughTheResult)
{
    startPage();
    ASSERT_TRUE(w<QRadioButton>("mode4KRadio")->isChecked());
    openAdvanced();
    w<SpinBox>("widthBox")->setValue(3840);
    w<SpinBox>("heightBox")->setValue(2160);
    ASSERT_EQ(w<SpinBox>("hTotalBox")->value(), 4400);
    ASSERT_EQ(w<SpinBox>("vTotalBox")->value(), 2250);
    // 4452 x 2250 x 60 Hz = 601.02 MHz, above the 600 MHz the output takes.
    w<SpinBox>("hTotalBox")->setValue(4452);
    QSignalSpy results(ResultModel::instance(), &ResultModel::signal_ResultModel_Changed);
    w<QPushButton>("timingApplyButton")->click();
    settle();
    ASSERT_EQ(results.count(), 1);
    EXPECT_FALSE(results.first().at(0).toBool());
    const ST_ResultData r = results.first().at(1).value<ST_ResultData>();
    EXPECT_EQ(r.resultType, 9);
    EXPECT_TRUE(r.compareFlag);
    EXPECT_EQ(statusText(), "Pixel clock out of range for this card");
    EXPECT_FALSE(m_page->loadingShown());
    EXPECT_TRUE(timingWrites().isEmpty());

    // 4400 x 2250 x 60 Hz = 594 MHz goes out, with the porches of the boxes.
    w<SpinBox>("hTotalBox")->setValue(4400);
    w<QPushButton>("timingApplyButton")->click();
    settle();
    ASSERT_EQ(timingWrites().size(), 1);
    const OutputTimingRecord back = refresh();
    EXPECT_EQ(back.hTotal, 4400);
    EXPECT_EQ(back.hFrontPorch, 176);
    EXPECT_EQ(back.pixelClock, 59400);
}

TEST_F(OutputPageTest, FactoryResetAfterConfirmationRestoresTheDefaultsAndReadsThem)
{
    startPage();
    // DP, then 2K mode: both differ from the card's defaults.
    w<QComboBox>("interfaceSelector")->setCurrentText("DP Interface");
    settle();
    ASSERT_EQ(requests("1000104").filter("write").value(0), "write 01 00 04");
    ASSERT_EQ(m_page->readBack().value(0).interfaceIndex, 2);
    w<QRadioButton>("mode2KRadio")->click();
    settle();
    ASSERT_EQ(m_page->readBack().value(0).outputMode, 0);
    ASSERT_EQ(w<QComboBox>("interfaceSelector")->currentText(), "DP Interface");

    auto *confirm = m_page->findChild<DialogWidget *>(QStringLiteral("resetDialog"));
    ASSERT_NE(confirm, nullptr);
    bool asked = false;
    QTimer::singleShot(300, [&] {
        asked = confirm->isVisible();
        confirm->slotAccept();
    });
    // The confirmation and then the overlay run modally: this returns when the card has
    // been reset, restarted through its adapter and read again. The restart (port closed,
    // pins switched, the board's restart awaited) runs off the GUI thread, which never
    // stops for long meanwhile.
    StallMeter stalls;
    w<QPushButton>("resetFactoryButton")->click();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(m_sim->log().contains("request 5 write 00 01 00 10"))
        << m_sim->log().right(3000).toStdString();
    settle();
    EXPECT_LT(stalls.longestMs(), 50);
    EXPECT_TRUE(m_sim->log().contains("board now in mode")) << "the board was not restarted";
    const OutputTimingRecord r = m_page->readBack().value(0);
    EXPECT_EQ(r.outputMode, 2);
    EXPECT_EQ(r.hActive, 1920);
    EXPECT_EQ(r.vActive, 1080);
    EXPECT_EQ(r.frameRate100, 6000);
    EXPECT_EQ(r.customTiming, 0);
    EXPECT_TRUE(w<QRadioButton>("mode4KRadio")->isChecked());
    EXPECT_TRUE(w<QRadioButton>("presetRadio")->isChecked());
    EXPECT_EQ(w<QComboBox>("resolutionSelector")->currentText(), "1920*1080");
    EXPECT_FALSE(m_page->loadingShown());
    // The card answers HDMI again, pass-through off: the selector says so, and choosing DP
    // is a change that goes out.
    EXPECT_EQ(r.interfaceIndex, 1);
    EXPECT_EQ(w<QComboBox>("interfaceSelector")->currentText(), "HDMI Interface");
    w<QComboBox>("interfaceSelector")->setCurrentText("DP Interface");
    settle();
    EXPECT_EQ(requests("1000104").filter("write"), QStringList({"write 01 00 04", "write 01 00 04"}));
}

TEST_F(OutputPageTest, CancelledFactoryResetSendsNothing)
{
    startPage();
    auto *confirm = m_page->findChild<DialogWidget *>(QStringLiteral("resetDialog"));
    QTimer::singleShot(300, [&] { confirm->slotCancel(); });
    w<QPushButton>("resetFactoryButton")->click();
    settle();
    EXPECT_FALSE(m_sim->log().contains("request 5 write"));
    EXPECT_FALSE(m_page->loadingShown());
}

TEST_F(OutputPageTest, SilentCardClosesTheOverlayAfter15SecondsAndReportsItOnce)
{
    startPage();
    // The board is held in reset through its adapter: it hears nothing from now on.
    QLocalSocket adapter;
    adapter.connectToServer(m_socket);
    ASSERT_TRUE(adapter.waitForConnected(3000));
    adapter.write("CBUS f0\n");
    ASSERT_TRUE(adapter.waitForReadyRead(3000));
    ASSERT_EQ(adapter.readLine().trimmed(), "OK reset");

    QSignalSpy results(ResultModel::instance(), &ResultModel::signal_ResultModel_Changed);
    QSignalSpy loading(m_page, &OutputSetWidget::sigLoadding);
    w<QPushButton>("outputRefreshButton")->click();
    ASSERT_TRUE(m_page->loadingShown());
    QTest::qWait(13000);
    EXPECT_TRUE(m_page->loadingShown());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_page->loadingShown(); }, 4000));
    QTest::qWait(2000);
    int timeOuts = 0;
    for (const QList<QVariant> &r : results)
        timeOuts += r.at(1).value<ST_ResultData>().timedOut ? 1 : 0;
    EXPECT_EQ(timeOuts, 1);
    // What timed out is named; what the page showed of the card is unknown now.
    EXPECT_EQ(statusText(), "Reading the output card timed out");
    EXPECT_FALSE(m_page->valuesKnown());
    EXPECT_EQ(w<QComboBox>("resolutionSelector")->currentIndex(), -1);
    EXPECT_EQ(w<QComboBox>("frameRateSelector")->currentIndex(), -1);
    EXPECT_FALSE(w<QRadioButton>("mode4KRadio")->isChecked());
    EXPECT_FALSE(w<QPushButton>("timingApplyButton")->isEnabled());
    ASSERT_EQ(loading.count(), 2);
    EXPECT_EQ(loading.at(0).at(0).toInt(), 85);
    EXPECT_EQ(loading.at(1).at(0).toInt(), 100);
}

TEST_F(OutputPageTest, WithNoChassisAnsweringThePageShowsNoCardAndNoValues)
{
    startWindow({"--silent"});
    m_page = m_window->findChild<OutputSetWidget *>(QStringLiteral("OutputSetWidget"));
    ASSERT_NE(m_page, nullptr);
    auto *cards = w<ComboBox>("cardSelector");
    // The window lists its default output unit once the handshake went unanswered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards->placeholderText() == "No chassis answered"; }, 20000));
    EXPECT_EQ(cards->count(), 0);
    EXPECT_EQ(cards->currentText(), "");
    EXPECT_FALSE(cards->isEnabled());
    EXPECT_FALSE(m_page->valuesKnown());
    EXPECT_EQ(w<QComboBox>("interfaceSelector")->count(), 0);
    EXPECT_FALSE(w<QCheckBox>("passThroughBox")->isChecked());
    EXPECT_FALSE(w<QCheckBox>("passThroughBox")->isEnabled());
    EXPECT_EQ(w<QComboBox>("resolutionSelector")->currentText(), "");
    EXPECT_EQ(w<QComboBox>("frameRateSelector")->currentText(), "");
    EXPECT_EQ(w<SpinBox>("widthBox")->text(), "\u2014");
    EXPECT_EQ(w<SpinBox>("heightBox")->text(), "\u2014");
    EXPECT_EQ(w<SpinBox>("hTotalBox")->text(), "\u2014");
    const char *unchecked[] = {"presetRadio", "customRadio", "mode2KRadio", "mode4KRadio", "hPlusRadio",
                               "vPlusRadio",  "splitRadio0", "splitRadio1", "splitRadio6"};
    for (const char *name : unchecked) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(w<QRadioButton>(name)->isChecked());
        EXPECT_FALSE(w<QRadioButton>(name)->isEnabled());
    }
    for (const char *name : {"timingApplyButton", "resetFactoryButton", "outputRefreshButton"})
        EXPECT_FALSE(w<QPushButton>(name)->isEnabled()) << name;
}

TEST_F(OutputPageTest, CardTimingOutsideTheListIsShownAsItsOwnAndApplyWritesOnlyAChoice)
{
    startPage();
    applyPreset("800*600", "47.95");
    ASSERT_EQ(timingWrites().size(), 1);
    // 2K mode has no 800*600: the card's timing is no entry of the list.
    w<QRadioButton>("mode2KRadio")->click();
    settle();
    ASSERT_EQ(m_page->readBack().value(0).hActive, 800);
    auto *resolutions = w<QComboBox>("resolutionSelector");
    EXPECT_TRUE(w<QRadioButton>("presetRadio")->isChecked());
    EXPECT_EQ(resolutions->currentIndex(), -1);
    EXPECT_EQ(resolutions->placeholderText(), "800*600 (custom)");
    // 800*600 is too slow a clock for 2K mode: no rate of the list fits it either.
    EXPECT_EQ(w<QComboBox>("frameRateSelector")->currentIndex(), -1);
    w<QPushButton>("timingApplyButton")->click();
    settle();
    EXPECT_EQ(timingWrites().size(), 1);
    EXPECT_EQ(statusText(), "Choose a resolution and a frame rate first");
    // A choice goes out: 1920 (80 07) x 1080 (38 04).
    applyPreset("1920*1080", "60");
    ASSERT_EQ(timingWrites().size(), 2);
    EXPECT_EQ(timingWrites().last().mid(9, 5), "80 07");
    EXPECT_EQ(timingWrites().last().mid(33, 5), "38 04");
}

TEST_F(OutputPageTest, GreyedTimingFollowsTheRoundedWidthThatWasWritten)
{
    startPage();
    w<QRadioButton>("customRadio")->click();
    w<SpinBox>("widthBox")->setValue(1923);
    ASSERT_EQ(w<SpinBox>("hTotalBox")->value(), 2083);
    w<QPushButton>("timingApplyButton")->click();
    settle();
    ASSERT_EQ(w<SpinBox>("widthBox")->value(), 1920);
    // 1920 at 60 Hz is written with its table timing: 1920 + 88 + 44 + 148 = 2200 (98 08).
    ASSERT_EQ(timingWrites().size(), 1);
    EXPECT_EQ(timingWrites().last().mid(3, 5), "98 08");
    EXPECT_EQ(w<SpinBox>("hTotalBox")->value(), 2200);
    EXPECT_EQ(w<SpinBox>("hFrontBox")->value(), 88);
    EXPECT_EQ(w<SpinBox>("hSyncBox")->value(), 44);
    w<QCheckBox>("advancedBox")->click();
    ASSERT_TRUE(w<QCheckBox>("advancedBox")->isChecked());
    w<QPushButton>("timingApplyButton")->click();
    settle();
    ASSERT_EQ(timingWrites().size(), 2);
    // H total 2200 and front porch 88 again, not 2083 (23 08) and 48 computed for 1923.
    EXPECT_EQ(timingWrites().last().mid(3, 5), "98 08");
    EXPECT_EQ(timingWrites().last().mid(21, 5), "58 00");
}

TEST_F(OutputPageTest, CustomLayoutStartsFromTheRateLastWrittenNotTheLastRead)
{
    startPage();
    applyPreset("1920*1080", "47.95");
    w<QRadioButton>("mode2KRadio")->click();
    settle();
    ASSERT_EQ(m_page->readBack().value(0).frameRate100, 4795);
    // The split button writes its mode and its default preset at 60 Hz.
    w<QRadioButton>("splitRadio3")->click();
    settle();
    ASSERT_EQ(timingWrites().size(), 2);
    ASSERT_EQ(timingWrites().last().mid(51, 5), "70 17"); // 6000
    w<QRadioButton>("customRadio")->click();
    EXPECT_EQ(w<QComboBox>("frameRateSelector")->currentText(), "60");
    w<QPushButton>("timingApplyButton")->click();
    settle();
    ASSERT_EQ(timingWrites().size(), 3);
    EXPECT_EQ(timingWrites().last().mid(51, 5), "70 17");
}

TEST_F(OutputPageTest, PassThroughAfterATimingWriteSendsTheInterfaceShown)
{
    startPage();
    applyPreset("1920*1080", "60");
    ASSERT_EQ(timingWrites().size(), 1);
    ASSERT_EQ(w<QComboBox>("interfaceSelector")->currentText(), "HDMI Interface");
    w<QCheckBox>("passThroughBox")->click();
    settle();
    // Selector 02, pass-through 01, HDMI 02.
    EXPECT_EQ(requests("1000104").filter("write"), QStringList({"write 02 01 02"}));
    EXPECT_EQ(m_page->readBack().value(0).passThrough, 1);
    EXPECT_EQ(w<QComboBox>("interfaceSelector")->currentText(), "HDMI Interface");
}

TEST_F(OutputPageTest, RefusedModeAndInterfaceWritesAreToldAndTheCardsValuesStay)
{
    startPage({"--output-write-error", "3"});
    w<QRadioButton>("mode2KRadio")->click();
    settle();
    EXPECT_EQ(requests("1000103").filter("write"), QStringList({"write 02 00"}));
    EXPECT_EQ(statusText(), "The card refused the 2K/4K mode");
    EXPECT_TRUE(statusStyle().contains("red"));
    EXPECT_TRUE(w<QRadioButton>("mode4KRadio")->isChecked());

    w<QComboBox>("interfaceSelector")->setCurrentText("DP Interface");
    settle();
    EXPECT_EQ(requests("1000104").filter("write"), QStringList({"write 01 00 04"}));
    EXPECT_EQ(statusText(), "The card refused the output interface");
    EXPECT_EQ(w<QComboBox>("interfaceSelector")->currentText(), "HDMI Interface");
}

#endif
