// The alarm page: its start values, thresholds, greying, wheel and scrolling by itself,
// and the save through the main window into the reports that reach the simulator.
#include "support/testpaths.h"
#include "widgets/mainwindowfixture.h"

#include "datamodel/controldatamodel.h"
#include "datamodel/usersettings.h"
#include "widgets/equipmentalarmwidget.h"
#include "widgets/spinbox.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QSettings>
#include <QWheelEvent>

using WindowTesting::MainWindowTest;

namespace {

// ---------------------------------------------------------------- the page by itself

class AlarmPageTest : public ::testing::Test
{
protected:
    // Writes a fresh Config.ini for every test: CPU on at 60/80, GPU off at 50/70, memory on at
    // 100/100, English language.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The program configuration gives the start values; the model reads it once per process.
        const QString config = m_dir.filePath("Config.ini");
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[OptLan]\nlanguage=en\n[CPU]\ncheck=true\nnormal=60\nlevel=80\n"
                "[GPU]\ncheck=false\nnormal=50\nlevel=70\n[Memory]\ncheck=true\nnormal=100\nlevel=100\n");
        f.close();
        // Points the program at this file; since the model reads it once per process, every test
        // writes the same content so whichever file was read first gives the same start values.
        qputenv("KESTREL_CONFIG", QFile::encodeName(config));
        // User settings land under the temporary directory; the saved-values test asserts that the
        // settings file path starts with it.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath("data")));
        ASSERT_TRUE(languageTable().loadFile(
            QDir(TestPaths::binDir()).filePath("LanguageEN_COMMON.xml")));
        // Creates the shared model singleton before the page is built.
        ControlDataModel::instance();
        page = std::make_unique<EQuipmentAlarmWidget>();
        page->resize(730, 472);
    }

    // Finds a child of the page by object name, or null.
    template <typename T> T *child(const QString &name) const { return page->findChild<T *>(name); }
    // Builds names such as cpuNormalSpin or gpuLevelSpin from the measure and which spin box.
    SpinBox *spin(const char *measure, const char *which) const
    {
        return child<SpinBox>(QString::fromLatin1(measure) + QLatin1String(which) + QLatin1String("Spin"));
    }
    QString text(const QString &name) const { return child<QLabel>(name)->text(); }

    // Checks the greyed or lit look of one measure.
    void expectLook(const char *measure, bool on)
    {
        SCOPED_TRACE(measure);
        for (const char *which : {"Normal", "Level"}) {
            SpinBox *box = spin(measure, which);
            EXPECT_EQ(box->isEnabled(), on);
            EXPECT_EQ(box->styleSheet().contains("background: #161616"), on);
            EXPECT_EQ(box->styleSheet().contains("up_arrow_disable.png"), !on);
        }
        const char *lit[] = {"#247DF6", "#E98F07", "#D91D05"};
        const char *pale[] = {"#75B0FF", "#F7CD8D", "#E48A7E"};
        const char *names[] = {"NormalSwatch", "Level1Swatch", "Level2Swatch"};
        // The three swatches are always disabled; only their colours (lit or pale) and the
        // presence of an icon change with the measure's state.
        for (int i = 0; i < 3; ++i) {
            auto *swatch = child<QPushButton>(QString::fromLatin1(measure) + QLatin1String(names[i]));
            ASSERT_NE(swatch, nullptr);
            EXPECT_FALSE(swatch->isEnabled());
            EXPECT_TRUE(swatch->styleSheet().contains(on ? lit[i] : pale[i]))
                << swatch->styleSheet().toStdString();
            // Only the greyed look carries an icon.
            EXPECT_EQ(swatch->icon().isNull(), on);
        }
    }

    // One wheel notch delivered to target. (A notch over a label travels up to the page
    // in Qt's delivery of window-system events; a test's sendEvent does not propagate,
    // so the page notches are sent to the page.)
    void wheel(QWidget *target, int delta)
    {
        // The wheel event is aimed at the target's centre, with an angle delta of 120 or -120 per
        // notch as the tests pass it.
        const QPoint at = target->rect().center();
        QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        // sendEvent hands the event to the target alone, without propagation to its parents.
        QApplication::sendEvent(target, &e);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<EQuipmentAlarmWidget> page;
};

TEST_F(AlarmPageTest, StartsFromTheProgramConfiguration)
{
    EXPECT_TRUE(child<QCheckBox>("cpuCheck")->isChecked());
    EXPECT_EQ(child<QCheckBox>("cpuCheck")->text(), "CPU usage");
    EXPECT_FALSE(child<QCheckBox>("gpuCheck")->isChecked());
    EXPECT_EQ(child<QCheckBox>("memoryCheck")->text(), "Memory usage");
    EXPECT_EQ(spin("cpu", "Normal")->value(), 60);
    EXPECT_EQ(spin("cpu", "Level")->value(), 80);
    // The level's minimum is one above the normal threshold: normal 60 gives 61.
    EXPECT_EQ(spin("cpu", "Level")->minimum(), 61);
    EXPECT_EQ(spin("cpu", "Normal")->suffix(), "%");
    EXPECT_EQ(text("cpuLevel1Label"), "60% to");
    EXPECT_EQ(text("cpuLevel2Label"), "Above 80%");
    EXPECT_EQ(spin("gpu", "Normal")->value(), 50);
    EXPECT_EQ(spin("gpu", "Level")->value(), 70);
    // A normal threshold of 100 leaves the level nowhere to go but 100.
    EXPECT_EQ(spin("memory", "Level")->minimum(), 100);
    EXPECT_EQ(spin("memory", "Level")->value(), 100);
    expectLook("cpu", true);
    expectLook("gpu", false);
    expectLook("memory", true);
    // alarm() returns the stored values for an unchecked measure too.
    const UserSettings::Alarm gpu = page->alarm(UserSettings::Measure::Gpu);
    EXPECT_FALSE(gpu.check);
    EXPECT_EQ(gpu.normal, 50);
    EXPECT_EQ(gpu.level, 70);
}

// What the operator saved is what the page shows (and what the reports send); a key never
// saved, or one the file spoils, shows the program configuration's value.
TEST_F(AlarmPageTest, StartsFromTheSavedValuesWhereThereAreAny)
{
    // The page is destroyed first so the next one is built only after the file has been written.
    page.reset();
    {
        // The QSettings object sits in its own block so its destructor writes the file before the
        // new page reads it.
        QSettings saved(UserSettings().filePath(), QSettings::IniFormat);
        saved.setValue("CPU/check", false);
        saved.setValue("CPU/normal", 40);
        saved.setValue("GPU/check", true);
        saved.setValue("GPU/level", 95);
        // A value that is not a number falls back to the configuration's 100 for memory normal.
        saved.setValue("Memory/normal", "lots");
        saved.setValue("Memory/level", 30);
    }
    ASSERT_TRUE(UserSettings().filePath().startsWith(m_dir.path()));
    page = std::make_unique<EQuipmentAlarmWidget>();
    const struct
    {
        const char *measure;
        bool check;
        int normal;
        int level;
    } expected[] = {{"cpu", false, 40, 80}, {"gpu", true, 50, 95}, {"memory", true, 100, 100}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.measure);
        EXPECT_EQ(child<QCheckBox>(QString::fromLatin1(e.measure) + "Check")->isChecked(), e.check);
        EXPECT_EQ(spin(e.measure, "Normal")->value(), e.normal);
        EXPECT_EQ(spin(e.measure, "Level")->value(), e.level);
        expectLook(e.measure, e.check);
    }
    EXPECT_EQ(text("cpuLevel1Label"), "40% to");
}

// One threshold change: the normal value set, the level set beforehand, and the labels, level
// minimum and level value expected afterwards.
struct ThresholdCase
{
    int normal;
    int levelBefore;
    const char *level1Label;
    int levelMinimum;
    int levelAfter;
    const char *level2Label;
};

class AlarmThresholds : public AlarmPageTest, public ::testing::WithParamInterface<ThresholdCase>
{
};

TEST_P(AlarmThresholds, TheNormalValueMovesTheLevelRange)
{
    const ThresholdCase &c = GetParam();
    // The level is set before the normal value, so any change to the level afterwards comes from
    // the normal value moving its range.
    spin("cpu", "Level")->setValue(c.levelBefore);
    spin("cpu", "Normal")->setValue(c.normal);
    EXPECT_EQ(text("cpuLevel1Label"), c.level1Label);
    EXPECT_EQ(spin("cpu", "Level")->minimum(), c.levelMinimum);
    EXPECT_EQ(spin("cpu", "Level")->maximum(), 100);
    EXPECT_EQ(spin("cpu", "Level")->value(), c.levelAfter);
    EXPECT_EQ(text("cpuLevel2Label"), c.level2Label);
}

// Normal 90 with level 75 pushes the level up to its new minimum 91; normal 0 gives a minimum of 1
// and leaves 75; normal 100 forces level 100.
INSTANTIATE_TEST_SUITE_P(Cases, AlarmThresholds,
                         ::testing::Values(ThresholdCase{70, 90, "70% to", 71, 90, "Above 90%"},
                                           ThresholdCase{100, 90, "100% to", 100, 100, "Above 100%"},
                                           ThresholdCase{90, 75, "90% to", 91, 91, "Above 91%"},
                                           ThresholdCase{0, 75, "0% to", 1, 75, "Above 75%"}));

// Three notches over each spin box leave its value unchanged, and the page does not scroll either:
// the bar stays at 0 and the content at y 0.
TEST_F(AlarmPageTest, TheWheelOverASpinBoxChangesNothing)
{
    auto *bar = child<QScrollBar>("alarmScrollBar");
    for (const char *which : {"Normal", "Level"}) {
        SpinBox *box = spin("cpu", which);
        const int before = box->value();
        wheel(box, 120);
        wheel(box, -120);
        wheel(box, -120);
        EXPECT_EQ(box->value(), before) << which;
    }
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(child<QWidget>("alarmContent")->y(), 0);
}

// Notches go to the page itself, per the wheel helper's note on propagation.
TEST_F(AlarmPageTest, TheWheelOverThePageScrollsTwentySteps)
{
    auto *bar = child<QScrollBar>("alarmScrollBar");
    auto *content = child<QWidget>("alarmContent");
    QWidget *target = page.get();
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 99);
    // Each notch moves the bar by 20 within 0..99: the fifth notch down stops at 99, the sixth
    // leaves it there, and the way back goes 79, 59, 39, 19, 0.
    const struct
    {
        int delta;
        int value;
        int y; // (426 - 580) * value / 99, truncated toward zero
    } steps[] = {{-120, 20, -31},  {-120, 40, -62},  {-120, 60, -93}, {-120, 80, -124},
                 {-120, 99, -154}, {-120, 99, -154}, {120, 79, -122}, {120, 59, -91},
                 {120, 39, -60},   {120, 19, -29},   {120, 0, 0}};
    for (const auto &s : steps) {
        wheel(target, s.delta);
        EXPECT_EQ(bar->value(), s.value);
        EXPECT_EQ(content->y(), s.y) << s.value;
        EXPECT_EQ(content->x(), 0);
    }
    // The scroll bar moves the content by itself too.
    bar->setValue(50);
    // 50 gives -154 * 50 / 99 = -77.8, truncated to -77.
    EXPECT_EQ(content->y(), -77);
}

// Each click toggles the checkbox, and alarm() follows it at once, without any save.
TEST_F(AlarmPageTest, UncheckingGreysTheGroupAndCheckingLightsItAgain)
{
    auto *cpu = child<QCheckBox>("cpuCheck");
    cpu->click();
    EXPECT_FALSE(cpu->isChecked());
    expectLook("cpu", false);
    EXPECT_FALSE(page->alarm(UserSettings::Measure::Cpu).check);
    expectLook("memory", true); // the other groups keep their look
    cpu->click();
    expectLook("cpu", true);
    EXPECT_TRUE(page->alarm(UserSettings::Measure::Cpu).check);
}

// ---------------------------------------------------------------- saved through the window

#if defined(KESTREL_HAS_SIM)

class AlarmSaveTest : public MainWindowTest
{
protected:
    // Reads the JSON the window writes with --report-dump; an empty object while the file does not
    // exist yet, so its counts read as 0.
    QJsonObject reports() const
    {
        QFile f(m_dump);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }

    QString m_dump;
};

TEST_F(AlarmSaveTest, SavingWritesTheUserSettingsAndTheNextReportsCarryThem)
{
    // The dump file sits in the temporary directory and its path is passed to the window on its
    // command line.
    m_dump = m_dir.filePath("reports.json");
    startWindow({"--report-dump", m_dump});
    // The simulator's versions must have arrived before the alarm page is opened; the simulator's
    // log is printed on failure.
    ASSERT_TRUE(waitForVersions("V1.0.0", "F1.0.0")) << m_sim->log().toStdString();
    child<QPushButton>("navAlarm")->click();
    auto *page = qobject_cast<EQuipmentAlarmWidget *>(m_window->page(Widget::AlarmPage));
    ASSERT_NE(page, nullptr);
    // The fixture's configuration: CPU on at 60/80, GPU and memory off.
    auto *cpu = page->findChild<QCheckBox *>("cpuCheck");
    ASSERT_TRUE(cpu->isChecked());
    cpu->click();
    page->findChild<QCheckBox *>("gpuCheck")->click();
    page->findChild<SpinBox *>("gpuNormalSpin")->setValue(55);
    page->findChild<SpinBox *>("gpuLevelSpin")->setValue(77);
    page->findChild<QCheckBox *>("memoryCheck")->click();
    page->findChild<SpinBox *>("memoryNormalSpin")->setValue(30);
    page->findChild<SpinBox *>("memoryLevelSpin")->setValue(40);

    // A report is sent with what the file held when its cycle read it.
    const int before = reports().value("resourceReports").toInt();
    auto *apply = child<QPushButton>("applyButton");
    ASSERT_TRUE(apply->isVisible());
    apply->click();
    // Apply disables itself right away; the wait at the end sees it enabled again.
    EXPECT_FALSE(apply->isEnabled());

    UserSettings settings;
    // CPU is saved as off while keeping its 60/80, so unchecking does not reset the thresholds.
    EXPECT_FALSE(settings.check(UserSettings::Measure::Cpu));
    EXPECT_EQ(settings.normal(UserSettings::Measure::Cpu), 60);
    EXPECT_EQ(settings.level(UserSettings::Measure::Cpu), 80);
    EXPECT_TRUE(settings.check(UserSettings::Measure::Gpu));
    EXPECT_EQ(settings.normal(UserSettings::Measure::Gpu), 55);
    EXPECT_EQ(settings.level(UserSettings::Measure::Gpu), 77);
    EXPECT_TRUE(settings.check(UserSettings::Measure::Memory));
    EXPECT_EQ(settings.normal(UserSettings::Measure::Memory), 30);
    EXPECT_EQ(settings.level(UserSettings::Measure::Memory), 40);
    QSettings raw(settings.filePath(), QSettings::IniFormat);
    // The raw file holds the check as the text false.
    EXPECT_EQ(raw.value("/CPU/check").toString(), "false");
    EXPECT_EQ(raw.value("/GPU/level").toInt(), 77);

    // A report whose cycle read the file just before the save may still be on its way;
    // from the one after it on, every report carries the new values.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return reports().value("resourceReports").toInt() >= before + 2; }, 20000))
        << m_sim->log().toStdString();
    const QByteArray report =
        QByteArray::fromHex(reports().value("lastResourceReport").toString().toLatin1());
    // A report is 80 bytes; the measures' blocks start at 0, 16 and 32, each with check, normal
    // and level: 00 3c 50 is off, 60, 80; 01 37 4d is on, 55, 77; 01 1e 28 is on, 30, 40.
    ASSERT_EQ(report.size(), 80);
    EXPECT_EQ(report.mid(0, 3).toHex(' '), "00 3c 50");
    EXPECT_EQ(report.mid(16, 3).toHex(' '), "01 37 4d");
    EXPECT_EQ(report.mid(32, 3).toHex(' '), "01 1e 28");

    // The button comes back after 5 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return apply->isEnabled(); }, 6000));
}

// After a restart the page shows what was applied before; an Apply that changes one
// field leaves the others in the file as they were.
TEST_F(AlarmSaveTest, ANewWindowShowsTheSavedValuesAndApplyKeepsTheOthers)
{
    startWindow();
    child<QPushButton>("navAlarm")->click();
    auto *page = qobject_cast<EQuipmentAlarmWidget *>(m_window->page(Widget::AlarmPage));
    ASSERT_NE(page, nullptr);
    // The fixture's configuration: CPU on at 60/80, GPU and memory off.
    page->findChild<QCheckBox *>("gpuCheck")->click();
    page->findChild<SpinBox *>("gpuNormalSpin")->setValue(55);
    page->findChild<SpinBox *>("gpuLevelSpin")->setValue(77);
    page->findChild<SpinBox *>("cpuNormalSpin")->setValue(35);
    child<QPushButton>("applyButton")->click();

    // The window again, as after a restart.
    m_window.reset();
    m_window = std::make_unique<Widget>(m_dir.filePath("flag.txt"), quint16(0));
    m_window->show();
    child<QPushButton>("navAlarm")->click();
    page = qobject_cast<EQuipmentAlarmWidget *>(m_window->page(Widget::AlarmPage));
    ASSERT_NE(page, nullptr);
    // CPU's check was never changed and stays on; its normal 35 comes from the save while its
    // level keeps 80.
    EXPECT_TRUE(page->findChild<QCheckBox *>("cpuCheck")->isChecked());
    EXPECT_EQ(page->findChild<SpinBox *>("cpuNormalSpin")->value(), 35);
    EXPECT_EQ(page->findChild<SpinBox *>("cpuLevelSpin")->value(), 80);
    EXPECT_TRUE(page->findChild<QCheckBox *>("gpuCheck")->isChecked());
    EXPECT_EQ(page->findChild<SpinBox *>("gpuNormalSpin")->value(), 55);
    EXPECT_EQ(page->findChild<SpinBox *>("gpuLevelSpin")->value(), 77);
    EXPECT_FALSE(page->findChild<QCheckBox *>("memoryCheck")->isChecked());

    // Only memory's level changes; memory stays unchecked, and the checks below show every other
    // key keeping its earlier value in the file.
    page->findChild<SpinBox *>("memoryLevelSpin")->setValue(90);
    child<QPushButton>("applyButton")->click();
    QSettings raw(UserSettings().filePath(), QSettings::IniFormat);
    EXPECT_EQ(raw.value("CPU/check").toString(), "true");
    EXPECT_EQ(raw.value("CPU/normal").toInt(), 35);
    EXPECT_EQ(raw.value("CPU/level").toInt(), 80);
    EXPECT_EQ(raw.value("GPU/check").toString(), "true");
    EXPECT_EQ(raw.value("GPU/normal").toInt(), 55);
    EXPECT_EQ(raw.value("GPU/level").toInt(), 77);
    EXPECT_EQ(raw.value("Memory/check").toString(), "false");
    EXPECT_EQ(raw.value("Memory/level").toInt(), 90);
}

#endif

} // namespace
