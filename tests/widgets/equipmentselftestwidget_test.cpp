// The self-check page: runs against the chassis simulator through the main window, and
// the page by itself for what the simulator cannot report (capture cards, the PCIe row).
#include "support/testpaths.h"
#include "widgets/mainwindowfixture.h"

#include "datamodel/controldatamodel.h"
#include "systemcontrol/controllercallqueue.h"
#include "systemcontrol/resultmodel.h"
#include "widgets/dialogwidget.h"
#include "widgets/equipmentselftestwidget.h"

#include <QElapsedTimer>
#include <QImage>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>

using WindowTesting::MainWindowTest;

namespace {

using Item = EquipmentSelfTestDataModel::Item;

const QString OutputUnitNode = QStringLiteral("OUTPUT_1xDP1.2_1xHDMI2.0_4xHDMI1.3");

struct RowText
{
    const char *label;
    const char *value;
    const char *state;
};

QColor background(EquipmentSelfTestDataModel *model, const QModelIndex &index)
{
    return model->data(index, Qt::BackgroundRole).value<QColor>();
}

#if defined(KESTREL_HAS_SIM)

class SelfTestPageTest : public MainWindowTest
{
protected:
    // The window against the simulator, its versions read, the self-check page shown.
    void open(const QStringList &simOptions = {})
    {
        startWindow(QStringList{"--verbose"} + simOptions);
        ASSERT_TRUE(waitForVersions("V1.0.0", "F1.0.0")) << m_sim->log().toStdString();
        // The version query's answers share the self-check's command; a run starts after them.
        ASSERT_TRUE(QTest::qWaitFor([&] { return child<DialogWidget>("loadingDialog")->isHidden(); }, 5000));
        child<QPushButton>("navSelfCheck")->click();
        page = qobject_cast<EQuipmentSelfTestWidget *>(m_window->page(Widget::SelfCheckPage));
        ASSERT_NE(page, nullptr);
        model = page->serverModel();
        button = page->findChild<QPushButton *>("selfTestButton");
        dialog = page->findChild<DialogWidget *>("selfTestLoadingDialog");
        ASSERT_TRUE(button && dialog);
    }

    // The start's own calls (versions, the output card) run on the call queue before the
    // run's requests; a test with a shortened guard starts after them.
    static bool queueQuiet()
    {
        return QTest::qWaitFor([] { return !MainController::instance()->callQueue()->busy(); }, 15000);
    }

    // Presses the button and waits for the run's last answer.
    void runToTheEnd()
    {
        button->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QList<ComponentInfo *> &r = ControlDataModel::instance()->selfCheckModel.programResults;
                return !r.isEmpty() && !r.first()->fpgaCodeTime.isEmpty();
            },
            5000))
            << m_sim->log().toStdString();
        QTest::qWait(50);
    }

    bool alarmPaused() const { return ControlDataModel::instance()->equipmentAlarmDataModel.alarmPaused; }

    EQuipmentSelfTestWidget *page = nullptr;
    EquipmentSelfTestDataModel *model = nullptr;
    QPushButton *button = nullptr;
    DialogWidget *dialog = nullptr;
};

TEST_F(SelfTestPageTest, ARunFillsOneOutputUnitNodeWhoseRowsArriveInPlace)
{
    open();
    QSignalSpy loading(page, &EQuipmentSelfTestWidget::sigLoadding);
    // The rows under the node after every result, so duplicates would show on the way.
    QList<int> nodes, rows;
    QObject::connect(ResultModel::instance(),
                     qOverload<int, int>(&ResultModel::signal_sendSelfTextInfo_changed), m_window.get(), [&] {
                         nodes << model->root()->children.size();
                         rows << (nodes.last() ? model->root()->children.first()->children.size() : 0);
                     });
    button->click();
    EXPECT_EQ(loading.size(), 1);
    EXPECT_EQ(loading.at(0).at(0).toInt(), 85);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(child<QWidget>("dimOverlay")->isVisible());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(alarmPaused());

    ASSERT_TRUE(QTest::qWaitFor([&] { return rows.size() == 6; }, 5000)) << m_sim->log().toStdString();
    QTest::qWait(100);
    // Six answers, one node; each answer adds its rows and rewrites the earlier ones.
    EXPECT_EQ(nodes, (QList<int>{1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(rows, (QList<int>{1, 2, 3, 4, 5, 8}));
    ASSERT_EQ(model->rowCount(), 1);
    const QModelIndex node = model->index(0, 0);
    EXPECT_EQ(model->data(node).toString(), OutputUnitNode);
    EXPECT_EQ(model->data(node.siblingAtColumn(2)).toString(), "Normal");
    EXPECT_FALSE(background(model, node).isValid());

    const RowText expected[] = {{"Supply voltage", "12V", "Normal"},
                                {"Board temperature", "45°C", "Normal"},
                                {"MCU_Code", "2026/11/2 10:20:30", "Normal"},
                                {"SPI_FLASH_State", "1", "Normal"},
                                {"IC_State", "1,1,1,1,1,1,1", "Normal"},
                                {"DDR init state", "1", "Normal"},
                                {"FPGA_Code", "2026/11/2 10:20:30:0", "Normal"},
                                {"FPGA temperature", "60°C", "Normal"}};
    ASSERT_EQ(model->rowCount(node), 8);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(expected[i].label);
        const QModelIndex row = model->index(i, 0, node);
        EXPECT_EQ(model->data(row).toString(), QString::fromUtf8(expected[i].label));
        EXPECT_EQ(model->data(row.siblingAtColumn(1)).toString(), QString::fromUtf8(expected[i].value));
        EXPECT_EQ(model->data(row.siblingAtColumn(2)).toString(), QString::fromUtf8(expected[i].state));
        EXPECT_EQ(model->data(row, Qt::ForegroundRole).value<QColor>(), QColor(255, 255, 255, 255));
        EXPECT_EQ(int(model->flags(row)), int(Qt::ItemIsEnabled));
    }
    // The results end the pause and free the button; the overlay stays for the guard.
    EXPECT_FALSE(alarmPaused());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(dialog->isVisible());

    // The simulator saw the six requests, in order.
    QStringList subCodes;
    const QRegularExpression request(QStringLiteral("request 1 read 00 ([0-9a-f]{2}) 00"));
    for (auto it = request.globalMatch(m_sim->log()); it.hasNext();)
        subCodes << it.next().captured(1);
    EXPECT_EQ(subCodes.mid(subCodes.size() - 6), (QStringList{"0c", "0b", "01", "05", "03", "0a"}));
}

TEST_F(SelfTestPageTest, AFaultyValuePaintsItsRowAndTheNodeRed)
{
    open({"--selfcheck", "voltage=16"});
    runToTheEnd();
    ASSERT_EQ(model->rowCount(), 1);
    const QModelIndex node = model->index(0, 0);
    EXPECT_EQ(model->data(node.siblingAtColumn(2)).toString(), languageTable().zhUnusual);
    EXPECT_EQ(background(model, node), QColor(255, 0, 0, 255));
    ASSERT_EQ(model->rowCount(node), 8);
    for (int i = 0; i < model->rowCount(node); ++i) {
        const QModelIndex row = model->index(i, 0, node);
        const bool voltage = model->data(row).toString() == "Supply voltage";
        SCOPED_TRACE(model->data(row).toString().toStdString());
        EXPECT_EQ(model->data(row.siblingAtColumn(2)).toString(), voltage ? "Abnormal" : "Normal");
        EXPECT_EQ(background(model, row.siblingAtColumn(1)), voltage ? QColor(255, 0, 0, 255) : QColor());
        if (voltage) {
            EXPECT_EQ(model->data(row.siblingAtColumn(1)).toString(), "16V");
        }
    }
}

TEST_F(SelfTestPageTest, AnEmptyCardListSendsNothingAndTheGuardEndsTheWaitAfter15s)
{
    open();
    // The start's version query ends the pause with each of its two answers (the first
    // one also closes the loading tip); this run starts after both.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !child<QTimer>("loadingTimer")->isActive(); }, 12000));
    QTest::qWait(1000);
    ControlDataModel::instance()->firewareModel.setPrograms({});
    const int requestsBefore = m_sim->log().count("request 1 read");
    QSignalSpy loading(page, &EQuipmentSelfTestWidget::sigLoadding);
    QSignalSpy results(ResultModel::instance(), &ResultModel::signal_ResultModel_Changed);
    QElapsedTimer clock;
    clock.start();
    button->click();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(alarmPaused());

    QTest::qWait(14000);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(alarmPaused()); // the reports stay paused until the guard runs out
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 3000));
    EXPECT_GE(clock.elapsed(), 14900);
    EXPECT_EQ(loading.size(), 2);
    EXPECT_EQ(loading.at(1).at(0).toInt(), 100);
    EXPECT_FALSE(child<QWidget>("dimOverlay")->isVisible());
    // The time-out result, which the window answers by ending the pause.
    ASSERT_EQ(results.size(), 1);
    EXPECT_FALSE(results.at(0).at(0).toBool());
    const ST_ResultData r = results.at(0).at(1).value<ST_ResultData>();
    EXPECT_EQ(r.resultType, 2);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(alarmPaused());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(m_sim->log().count("request 1 read"), requestsBefore);
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(statusText(), "The chassis has reported no card to check");
}

TEST_F(SelfTestPageTest, CaptureModeStaysEmpty)
{
    open();
    // A capture card on the chassis' port: the page asks, the output unit answers, and
    // the capture tree has nothing to show.
    ProgramInfo capture = FirewareModel::defaultCaptureCard();
    capture.setPortName(m_sim->pty());
    ControlDataModel::instance()->firewareModel.setCapturePrograms({capture});
    page->setMode(1);
    EXPECT_TRUE(page->captureMode());
    auto *tree = page->findChild<QTreeView *>("selfTestTree");
    EXPECT_EQ(tree->model(), page->captureModel());
    runToTheEnd();
    EXPECT_EQ(page->captureModel()->rowCount(), 0);
    EXPECT_EQ(model->rowCount(), 0);

    page->setMode(0);
    EXPECT_EQ(tree->model(), model);
    EXPECT_EQ(tree->columnWidth(0), 250);
    EXPECT_EQ(tree->columnWidth(1), 320);
}

// Two answers never come (board temperature and IC states): the run still ends with its
// last answer, and at once the missing values show as not reported, the card as
// incomplete and the status row names what is missing.
TEST_F(SelfTestPageTest, UnansweredSubQueriesShowAsNotReportedAndTheCardIncomplete)
{
    open({"--selfcheck-silent", "11", "--selfcheck-silent", "3"});
    QSignalSpy results(ResultModel::instance(), &ResultModel::signal_ResultModel_Changed);
    button->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusText().contains("did not"); }, 5000))
        << m_sim->log().toStdString();
    EXPECT_EQ(
        statusText(),
        QStringLiteral("The chassis on %1 did not report: Board temperature, IC_State").arg(m_sim->pty()));
    EXPECT_TRUE(statusStyle().contains("red"));
    EXPECT_TRUE(dialog->isVisible()); // the overlay still waits for the guard

    ASSERT_EQ(model->rowCount(), 1);
    const QModelIndex node = model->index(0, 0);
    EXPECT_EQ(model->data(node).toString(), OutputUnitNode);
    EXPECT_EQ(model->data(node.siblingAtColumn(2)).toString(), "Incomplete");
    EXPECT_EQ(background(model, node), QColor(233, 143, 7, 255));
    // Every value in the page's row order, the missing ones among them.
    const RowText expected[] = {{"Supply voltage", "12V", "Normal"},
                                {"Board temperature", "", "Not reported"},
                                {"SPI_FLASH_State", "1", "Normal"},
                                {"MCU_Code", "2026/11/2 10:20:30", "Normal"},
                                {"IC_State", "", "Not reported"},
                                {"DDR init state", "1", "Normal"},
                                {"FPGA_Code", "2026/11/2 10:20:30:0", "Normal"},
                                {"FPGA temperature", "60°C", "Normal"}};
    ASSERT_EQ(model->rowCount(node), 8);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(expected[i].label);
        const QModelIndex row = model->index(i, 0, node);
        EXPECT_EQ(model->data(row).toString(), QString::fromUtf8(expected[i].label));
        EXPECT_EQ(model->data(row.siblingAtColumn(1)).toString(), QString::fromUtf8(expected[i].value));
        EXPECT_EQ(model->data(row.siblingAtColumn(2)).toString(), QString::fromUtf8(expected[i].state));
        const bool missing = QByteArray(expected[i].value).isEmpty();
        EXPECT_EQ(background(model, row), missing ? QColor(233, 143, 7, 255) : QColor());
        // Readable on either background: dark on amber, white on the dark page.
        EXPECT_EQ(model->data(row, Qt::ForegroundRole).value<QColor>(),
                  missing ? QColor(20, 20, 20, 255) : QColor(255, 255, 255, 255));
    }
    // The window heard an incomplete run, not a normal one.
    ASSERT_GE(results.size(), 1);
    EXPECT_FALSE(results.last().at(0).toBool());
    EXPECT_EQ(results.last().at(1).value<ST_ResultData>().resultType, 2);
    EXPECT_FALSE(alarmPaused());

    // The text stays until a complete run (which reports success without a text) takes
    // its place.
    ST_ResultData complete;
    complete.resultType = 2;
    m_window->get_resultModel(true, complete);
    EXPECT_TRUE(statusText().isEmpty()) << statusText().toStdString();
}

// An abnormal value outranks a missing one: the card is abnormal and red.
TEST_F(SelfTestPageTest, AnAbnormalValueOutranksAMissingOne)
{
    open({"--selfcheck", "voltage=16", "--selfcheck-silent", "11"});
    button->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusText().contains("did not"); }, 5000))
        << m_sim->log().toStdString();
    ASSERT_EQ(model->rowCount(), 1);
    const QModelIndex node = model->index(0, 0);
    EXPECT_EQ(model->data(node.siblingAtColumn(2)).toString(), "Abnormal");
    EXPECT_EQ(background(model, node), QColor(255, 0, 0, 255));
    EXPECT_EQ(model->data(model->index(1, 2, node)).toString(), "Not reported");
}

// A board that answers none of the six: when the guard runs out (shortened here) the card
// shows every value as not reported and the status row says the chassis did not answer.
TEST_F(SelfTestPageTest, ASilentBoardIsNamedOnTheStatusRowWhenTheGuardRunsOut)
{
    // Sub-code 1 also silences the MCU version, so only the FPGA version arrives.
    startWindow({"--verbose", "--selfcheck-silent", "12", "--selfcheck-silent", "11", "--selfcheck-silent",
                 "1", "--selfcheck-silent", "5", "--selfcheck-silent", "3", "--selfcheck-silent", "10"});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return card() && card()->children.size() == 5 && card()->children.at(1)->version == "F1.0.0"; },
        20000))
        << m_sim->log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return child<DialogWidget>("loadingDialog")->isHidden(); }, 12000));
    child<QPushButton>("navSelfCheck")->click();
    page = qobject_cast<EQuipmentSelfTestWidget *>(m_window->page(Widget::SelfCheckPage));
    ASSERT_NE(page, nullptr);
    model = page->serverModel();
    button = page->findChild<QPushButton *>("selfTestButton");
    dialog = page->findChild<DialogWidget *>("selfTestLoadingDialog");
    page->findChild<QTimer *>("selfTestGuardTimer")->setInterval(2000);
    ASSERT_TRUE(queueQuiet());
    const int before = m_sim->log().count("request 1 read 00 0a 00");

    button->click();
    QTest::qWait(1000);
    EXPECT_FALSE(statusText().contains("did not")); // nothing is judged before the guard
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 3000));
    EXPECT_EQ(m_sim->log().count("request 1 read 00 0a 00"), before + 1); // it was asked
    EXPECT_EQ(statusText(),
              QStringLiteral("The chassis on %1 did not answer the self-check").arg(m_sim->pty()));
    EXPECT_TRUE(statusStyle().contains("red"));
    ASSERT_EQ(model->rowCount(), 1);
    const QModelIndex node = model->index(0, 0);
    EXPECT_EQ(model->data(node.siblingAtColumn(2)).toString(), "Incomplete");
    ASSERT_EQ(model->rowCount(node), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(model->data(model->index(i, 2, node)).toString(), "Not reported") << i;
    EXPECT_FALSE(alarmPaused());
    EXPECT_FALSE(child<QWidget>("dimOverlay")->isVisible());
}

// The run's answers also refresh the versions, which close the window's own loading tip:
// the window stays dimmed as long as the self-check's loading box is up, and no longer.
TEST_F(SelfTestPageTest, TheWindowStaysDimmedAsLongAsTheLoadingBox)
{
    open();
    page->findChild<QTimer *>("selfTestGuardTimer")->setInterval(3000);
    ASSERT_TRUE(queueQuiet());
    button->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model->rowCount() == 1 && model->rowCount(model->index(0, 0)) == 8; }, 5000));
    QTest::qWait(300);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(child<QWidget>("dimOverlay")->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 4000));
    EXPECT_FALSE(child<QWidget>("dimOverlay")->isVisible());
    // A complete run says nothing on the status row.
    EXPECT_FALSE(statusText().contains("did not")) << statusText().toStdString();
}

#endif

// ---------------------------------------------------------------- the page by itself

class SelfTestPageAloneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("KESTREL_CONFIG",
                QFile::encodeName(QDir(TestPaths::binDir()).filePath("Config/Config.ini")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath("data")));
        ASSERT_TRUE(languageTable().loadFile(
            QDir(TestPaths::binDir()).filePath("LanguageEN_COMMON.xml")));
        page = std::make_unique<EQuipmentSelfTestWidget>();
    }

    void TearDown() override
    {
        SelfCheckModel::clear(ControlDataModel::instance()->selfCheckModel.programResults);
        SelfCheckModel::clear(ControlDataModel::instance()->selfCheckModel.captureResults);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<EQuipmentSelfTestWidget> page;
};

TEST_F(SelfTestPageAloneTest, TheReferenceClockRowKeepsItsChineseTexts)
{
    page->setMode(1);
    QList<ComponentInfo *> &captures = ControlDataModel::instance()->selfCheckModel.captureResults;
    auto *good = new ComponentInfo;
    good->cardType = 10;
    good->refClock = 27000;
    auto *bad = new ComponentInfo;
    bad->cardType = 11;
    bad->refClock = 0;
    auto *other = new ComponentInfo;
    other->cardType = 12;
    other->refClock = 27000;
    captures << good << bad << other;
    page->slot_SelfTestInfo_changed(2);

    EquipmentSelfTestDataModel *m = page->captureModel();
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->data(m->index(0, 0)).toString(), "2-in 2-loop capture card");
    EXPECT_EQ(m->data(m->index(1, 0)).toString(), "4-in capture card");
    EXPECT_EQ(m->data(m->index(2, 0)).toString(), ""); // any other card: an empty node
    EXPECT_EQ(m->rowCount(m->index(2, 0)), 0);

    // U+53C2 U+8003 U+65F6 U+949F, U+6B63 U+5E38 and U+5F02 U+5E38, whatever the language.
    const QString label = QString::fromUtf16(u"\u53C2\u8003\u65F6\u949F");
    const QModelIndex goodRow = m->index(0, 0, m->index(0, 0));
    EXPECT_EQ(m->data(goodRow).toString(), label);
    EXPECT_EQ(m->data(goodRow.siblingAtColumn(1)).toString(), "27MHZ");
    EXPECT_EQ(m->data(goodRow.siblingAtColumn(2)).toString(), QString::fromUtf16(u"\u6B63\u5E38"));
    const QModelIndex badRow = m->index(0, 0, m->index(1, 0));
    EXPECT_EQ(m->data(badRow).toString(), label);
    EXPECT_EQ(m->data(badRow.siblingAtColumn(2)).toString(), QString::fromUtf16(u"\u5F02\u5E38"));
    EXPECT_EQ(background(m, badRow), QColor(255, 0, 0, 255));
    EXPECT_EQ(background(m, m->index(1, 0)), QColor(255, 0, 0, 255));
    EXPECT_EQ(m->data(m->index(1, 2)).toString(), "Abnormal");
    // The capture tree is rebuilt by every result.
    page->slot_SelfTestInfo_changed(2);
    EXPECT_EQ(m->rowCount(), 3);
}

TEST_F(SelfTestPageAloneTest, EveryRowIsUpdatedInPlaceAndMayTurnNormalAgain)
{
    QList<ComponentInfo *> &results = ControlDataModel::instance()->selfCheckModel.programResults;
    auto *record = new ComponentInfo;
    record->cardType = 13;
    record->pcieLinkState = 1;
    record->fpgaVersion = "V0.0.0.0";
    record->vccInt = 1000;
    record->pgmClock = 15000;
    results << record;
    page->slot_SelfTestInfo_changed(2);
    page->slot_SelfTestInfo_changed(2);

    EquipmentSelfTestDataModel *m = page->serverModel();
    ASSERT_EQ(m->rowCount(), 1);
    const QModelIndex node = m->index(0, 0);
    const RowText expected[] = {{"PCIE_LINK_State", "1", "Abnormal"},
                                {"FPGAVersion", "V0.0.0.0", "Abnormal"},
                                {"FPGA supply Vccint", "1V", "Normal"},
                                {"PGM clock", "150MHZ", "Normal"}};
    ASSERT_EQ(m->rowCount(node), 4);
    for (int i = 0; i < 4; ++i) {
        const QModelIndex row = m->index(i, 0, node);
        EXPECT_EQ(m->data(row).toString(), expected[i].label);
        EXPECT_EQ(m->data(row.siblingAtColumn(1)).toString(), expected[i].value);
        EXPECT_EQ(m->data(row.siblingAtColumn(2)).toString(), expected[i].state);
    }
    EXPECT_EQ(m->data(node.siblingAtColumn(2)).toString(), "Abnormal");

    record->pcieLinkState = 0;
    record->fpgaVersion = "V1.2.0.0";
    page->slot_SelfTestInfo_changed(2);
    ASSERT_EQ(m->rowCount(node), 4);
    EXPECT_EQ(m->data(m->index(0, 2, node)).toString(), "Normal");
    EXPECT_FALSE(background(m, m->index(0, 0, node)).isValid());
    EXPECT_EQ(m->data(node.siblingAtColumn(2)).toString(), "Normal");
    EXPECT_FALSE(background(m, node).isValid());
}

// A disabled start button must not look like one that takes a click.
TEST_F(SelfTestPageAloneTest, TheDisabledStartButtonLooksDifferent)
{
    auto *button = page->findChild<QPushButton *>("selfTestButton");
    ASSERT_NE(button, nullptr);
    page->resize(720, 420);
    const QImage enabled = button->grab().toImage();
    button->setEnabled(false);
    const QImage disabled = button->grab().toImage();
    ASSERT_EQ(enabled.size(), disabled.size());
    // The middle of the face (between the text and the frame) and the text's colour differ.
    EXPECT_NE(enabled.pixelColor(4, enabled.height() / 2), disabled.pixelColor(4, disabled.height() / 2));
    QSet<QRgb> enabledColours, disabledColours;
    for (int y = 0; y < enabled.height(); ++y) {
        for (int x = 0; x < enabled.width(); ++x) {
            enabledColours.insert(enabled.pixel(x, y));
            disabledColours.insert(disabled.pixel(x, y));
        }
    }
    EXPECT_TRUE(enabledColours.contains(qRgb(255, 255, 255))); // white text
    EXPECT_FALSE(disabledColours.contains(qRgb(255, 255, 255)));
}

TEST_F(SelfTestPageAloneTest, ModelShapeAndHeaders)
{
    EquipmentSelfTestDataModel *m = page->serverModel();
    EXPECT_EQ(m->columnCount(), 3);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "Component");
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Value");
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), "State");
    EXPECT_EQ(m->headerData(0, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(), QColor(36, 36, 36, 255));
    EXPECT_EQ(m->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignVCenter));
    Item *node = m->cardNode("card");
    m->row(node, "a");
    EXPECT_EQ(m->cardNode("card"), node);
    EXPECT_EQ(m->rowCount(m->index(0, 0)), 1);
    EXPECT_EQ(m->rowCount(m->index(0, 1)), 0); // rows hang under column 0 only
    EXPECT_FALSE(m->index(0, 0, m->index(0, 1)).isValid());
    EXPECT_EQ(m->parent(m->index(0, 0, m->index(0, 0))), m->index(0, 0));
    EXPECT_FALSE(m->parent(m->index(0, 0)).isValid());
    EXPECT_EQ(node->children.first()->state, "Normal");
}

// The button's place follows the language of the program configuration.
struct ButtonCase
{
    const char *language;
    QRect geometry;
};

class SelfTestButtonPlace : public ::testing::TestWithParam<ButtonCase>
{
};

TEST_P(SelfTestButtonPlace, FollowsTheLanguage)
{
    QTemporaryDir dir;
    const QString config = dir.filePath("Config.ini");
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("[OptLan]\nlanguage=") + GetParam().language + "\n");
    f.close();
    qputenv("KESTREL_CONFIG", QFile::encodeName(config));
    EQuipmentSelfTestWidget page;
    EXPECT_EQ(page.findChild<QPushButton *>("selfTestButton")->geometry(), GetParam().geometry);
    EXPECT_EQ(page.findChild<QTreeView *>("selfTestTree")->geometry(), QRect(16, 65, 680, 340));
}

INSTANTIATE_TEST_SUITE_P(Languages, SelfTestButtonPlace,
                         ::testing::Values(ButtonCase{"en", QRect(570, 18, 120, 26)},
                                           ButtonCase{"cn", QRect(615, 18, 80, 26)},
                                           ButtonCase{"EN", QRect(615, 18, 80, 26)}),
                         [](const ::testing::TestParamInfo<ButtonCase> &info) {
                             return std::string(info.param.language) == "EN"
                                        ? std::string("upperEN")
                                        : std::string(info.param.language);
                         });

} // namespace
