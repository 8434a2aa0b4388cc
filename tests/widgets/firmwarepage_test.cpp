// The firmware page against the simulator: a run keeps its tree read-only and its parts
// fixed, holds back every other conversation with the chassis (also in producer mode),
// names what failed, and the status row tells an open port from an answering chassis.
#include "widgets/mainwindowfixture.h"

#include "systemcontrol/resultmodel.h"
#include "widgets/upgradeactivity.h"

#include <QCheckBox>
#include <QLabel>
#include <QTreeView>

using WindowTesting::MainWindowTest;
using WindowTesting::versionedImage;

#if defined(KESTREL_HAS_SIM) && defined(KESTREL_HAS_PACK)

namespace {

class FirmwarePageTest : public MainWindowTest
{
protected:
    // The window on its firmware page, the versions read.
    void open(const QStringList &simOptions = {}, const QByteArray &extraConfig = QByteArray())
    {
        startWindow(simOptions, extraConfig);
        ASSERT_TRUE(waitForVersions("V1.0.0", "F1.0.0")) << m_sim->log().toStdString();
        child<QPushButton>("navFirmware")->click();
        tree = child<QTreeView>("firmwareTree");
        ASSERT_NE(tree, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return child<QWidget>("loadingDialog")->isHidden(); }, 5000));
    }

    // A click on a part's check box, as the operator does it.
    void clickTick(int partIndex)
    {
        tree->scrollTo(this->partIndex(partIndex));
        const QRect r = tree->visualRect(this->partIndex(partIndex));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(r.left() + 10, r.center().y()));
    }

    // The status text after every result the window handled.
    void recordStatus()
    {
        QObject::connect(
            ResultModel::instance(), &ResultModel::signal_ResultModel_Changed, m_window.get(),
            [this](bool, ST_ResultData r) {
                statuses << QStringLiteral("%1 %2 [%3]").arg(r.resultType).arg(statusText(), statusStyle());
            });
    }

    QTreeView *tree = nullptr;
    QStringList statuses;
};

// A run of FPGA and IC1: the tree and the header box stay held the whole run, also after
// the port is reopened at its end; an untick of the part still to come is refused, and
// that part reaches 100 %.
TEST_F(FirmwarePageTest, ARunKeepsItsTreeHeldAndItsPartsFixed)
{
    open();
    ASSERT_TRUE(choosePackage(pack({{"FPGA_A.dat", versionedImage("F2.0.0", 5000, 1)},
                                    {"IC_00.dat", versionedImage("I2.0.0", 3000, 2)}})));
    QCheckBox *header = child<QCheckBox>("headerCheckBox");
    // The click reaches the box: off and on again before the run.
    clickTick(2);
    ASSERT_FALSE(part(2)->checked);
    EXPECT_EQ(header->checkState(), Qt::Unchecked);
    clickTick(2);
    ASSERT_TRUE(part(2)->checked);
    EXPECT_EQ(header->checkState(), Qt::Checked);

    // What the tree and the box allow right after each result of the run was handled (the
    // window handles it first: it connected first).
    QList<int> resultsDuringRun;
    QList<bool> tickableDuringRun;
    QObject::connect(ResultModel::instance(), &ResultModel::signal_ResultModel_Changed, m_window.get(),
                     [&](bool, ST_ResultData r) {
                         if (!m_window->upgrading())
                             return;
                         resultsDuringRun << r.resultType;
                         tickableDuringRun
                             << ((m_window->firmwareModel()->flags(partIndex(2)) & Qt::ItemIsUserCheckable) ||
                                 header->isEnabled());
                     });
    child<QPushButton>("startRenewButton")->click();
    ASSERT_TRUE(m_window->upgrading());
    EXPECT_TRUE(UpgradeActivity::instance()->running());
    // Held ticks still show: the disabled box draws its tick.
    EXPECT_FALSE(header->isEnabled());
    EXPECT_EQ(header->checkState(), Qt::Checked);
    const QImage heldTicked = header->grab().toImage();
    {
        const QSignalBlocker block(header);
        header->setCheckState(Qt::Unchecked);
    }
    EXPECT_NE(header->grab().toImage(), heldTicked);
    {
        const QSignalBlocker block(header);
        header->setCheckState(Qt::Checked);
    }

    // IC1 is still to come while the FPGA is sent: its untick is refused.
    ASSERT_TRUE(QTest::qWaitFor([&] { return part(1)->progress > 0; }, 15000)) << m_sim->log().toStdString();
    clickTick(2);
    EXPECT_TRUE(part(2)->checked);
    EXPECT_FALSE(m_window->firmwareModel()->setData(partIndex(2), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_TRUE(part(2)->checked);
    EXPECT_FALSE(m_window->firmwareModel()->flags(partIndex(2)) & Qt::ItemIsUserCheckable);

    // The port is reopened when the equipment restarts: a result arrives before the run's.
    ASSERT_TRUE(QTest::qWaitFor([&] { return resultsDuringRun.contains(ResultCode::PortOpened); }, 30000))
        << m_sim->log().toStdString();
    EXPECT_FALSE(tickableDuringRun.contains(true)) << resultsDuringRun.size();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window->upgrading(); }, 30000)) << m_sim->log().toStdString();
    EXPECT_EQ(statusText(), "Upgrade finished. Please switch the equipment off and on again.");
    EXPECT_EQ(part(1)->progress, 100);
    EXPECT_EQ(part(2)->progress, 100);
    EXPECT_EQ(part(2)->statusText, "Succeeded");
    EXPECT_FALSE(UpgradeActivity::instance()->running());
    // Free again afterwards.
    EXPECT_TRUE(header->isEnabled());
    clickTick(2);
    EXPECT_FALSE(part(2)->checked);
}

// A board that refuses a block: the status row and the notice under the tree name the
// part and the reason; its bar says it failed, where it stopped.
TEST_F(FirmwarePageTest, AFailedRunNamesThePartAndTheReason)
{
    open({"--refuse-block", "1:3"});
    ASSERT_TRUE(choosePackage(pack({{"FPGA_A.dat", versionedImage("F2.0.0", 5000, 1)}})));
    child<QPushButton>("startRenewButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window->upgrading(); }, 30000)) << m_sim->log().toStdString();
    const QString expected = QStringLiteral("Upgrade failed at FPGA of OUTPUT_1xDP1.2_1xHDMI2.0_4xHDMI1.3: "
                                            "the board refused block 1 (error code 3)");
    EXPECT_EQ(statusText(), expected);
    EXPECT_TRUE(statusStyle().contains("red"));
    EXPECT_EQ(child<QLabel>("firmwareNoticeLabel")->text(), expected);
    EXPECT_EQ(part(1)->statusText, "Failed");
    EXPECT_LT(part(1)->progress, 100);
    EXPECT_TRUE(part(1)->checkable);
    EXPECT_FALSE(UpgradeActivity::instance()->running());
}

// A bootloader that refuses to read its flash back: the run goes to its end, and the status
// row and the notice say written, not verified, in amber (neither the green success nor the
// red failure); the part's bar says so too.
TEST_F(FirmwarePageTest, AReadProtectedBootloaderShowsWrittenNotVerifiedInAmber)
{
    open({"--read-protected"});
    ASSERT_TRUE(choosePackage(pack({{"MCU_A.dat", TestImages::mcuImage(versionedImage("M2.0.0", 700, 2))}})));
    child<QPushButton>("startRenewButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->upgrading(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window->upgrading(); }, 60000)) << m_sim->log().toStdString();
    const QString expected =
        QStringLiteral("Written, not verified: MCU refuses the read-back (read protection)");
    EXPECT_EQ(statusText(), expected);
    EXPECT_TRUE(statusStyle().contains("#E98F07")) << statusStyle().toStdString();
    auto *notice = child<QLabel>("firmwareNoticeLabel");
    EXPECT_EQ(notice->text(), expected);
    EXPECT_TRUE(notice->styleSheet().contains("#E98F07")) << notice->styleSheet().toStdString();
    EXPECT_EQ(part(0)->statusText, "Not verified");
    EXPECT_EQ(part(0)->progress, 100);
    EXPECT_FALSE(UpgradeActivity::instance()->running());
}

// Producer mode: Reconnect repeats the last run while the output page is shown. The page
// reads its card only after the run, so the board never abandons the transfer for it.
TEST_F(FirmwarePageTest, ProducerReconnectWithTheOutputPageOpenUpgradesCleanly)
{
    open({"--verbose"}, "[ProducerCustomer]\nproduce=1\n");
    ASSERT_TRUE(choosePackage(pack({{"FPGA_A.dat", versionedImage("F2.0.0", 5000, 1)}})));
    child<QPushButton>("startRenewButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window->upgrading(); }, 30000)) << m_sim->log().toStdString();
    ASSERT_EQ(statusText(), "Upgrade finished. Please switch the equipment off and on again.");
    ASSERT_TRUE(waitForVersions("V1.0.0", "F2.0.0"));
    QTest::qWait(500); // the output page's read after the versions

    child<QPushButton>("navOutput")->click();
    QWidget *outputPage = m_window->page(Widget::OutputPage);
    const int logBefore = m_sim->log().size();
    // What the power-resume broadcast runs; the button does the same from the firmware page.
    m_window->againConnectButton_clicked();
    ASSERT_TRUE(m_window->upgrading());
    EXPECT_FALSE(outputPage->isEnabled());
    EXPECT_FALSE(m_window->page(Widget::SelfCheckPage)->isEnabled());
    for (const char *button :
         {"selectFileButton", "startRenewButton", "checkVersionButton", "reconnectButton"})
        EXPECT_FALSE(child<QPushButton>(button)->isEnabled()) << button;
    for (const char *button : {"navAlarm", "navSelfCheck"})
        EXPECT_FALSE(child<QPushButton>(button)->isEnabled()) << button;

    // The tree is rebuilt by the reconnection, all ticked; the header box says so.
    ASSERT_TRUE(QTest::qWaitFor([&] { return card() && part(1)->checked; }, 10000));
    EXPECT_EQ(child<QCheckBox>("headerCheckBox")->checkState(), Qt::Checked);
    EXPECT_FALSE(part(1)->checkable);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window->upgrading(); }, 30000)) << m_sim->log().toStdString();
    EXPECT_EQ(statusText(), "Upgrade finished. Please switch the equipment off and on again.");
    EXPECT_EQ(part(1)->progress, 100);
    EXPECT_TRUE(outputPage->isEnabled());
    EXPECT_EQ(child<QCheckBox>("headerCheckBox")->checkState(), Qt::Checked);
    // The page reads its card after the run; nothing interrupted the transfer.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return m_sim->log().mid(logBefore).contains("settings area transfer opened"); }, 10000));
    const QString during = m_sim->log().mid(logBefore);
    EXPECT_FALSE(during.contains("abandoned")) << during.toStdString();
    EXPECT_LT(during.indexOf("transfer started"), during.indexOf("settings area transfer opened"));
}

// The status row is green only once the chassis answered the handshake.
TEST_F(FirmwarePageTest, AnOpenPortIsAmberUntilTheChassisAnswers)
{
    startWindow();
    recordStatus();
    ASSERT_TRUE(waitForVersions("V1.0.0", "F1.0.0"));
    child<QPushButton>("reconnectButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusText() == "Serial port connected"; }, 10000))
        << statuses.join('\n').toStdString();
    const int opened = statuses.lastIndexOf(QRegularExpression("^4 .*"));
    ASSERT_GE(opened, 0) << statuses.join('\n').toStdString();
    EXPECT_EQ(statuses.at(opened), "4 Serial port open; the chassis has not answered yet [color:#E98F07]");
    EXPECT_EQ(statuses.last(), "11 Serial port connected [color:green]");
}

TEST_F(FirmwarePageTest, ASilentChassisNeverShowsConnected)
{
    startWindow({"--silent"});
    recordStatus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses.size() >= 2; }, 15000)) << m_sim->log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return statuses.contains("3 Serial port open, but the chassis does not answer [color:#E98F07]");
        },
        15000))
        << statuses.join('\n').toStdString();
    EXPECT_EQ(statuses.first(), "4 Serial port open; the chassis has not answered yet [color:#E98F07]");
    for (const QString &s : statuses)
        EXPECT_FALSE(s.contains("Serial port connected")) << s.toStdString();
}

} // namespace

#endif
