// The firmware page's Package column against the simulator: each part's version in the
// chosen package beside the installed one, an older part in amber, the one question a start
// asks about older parts (No leaves everything as it was), and a board that restarts with
// its old version shown as the part's failure, never as the green success.
#include "widgets/mainwindowfixture.h"

#include <QApplication>
#include <QTimer>

using WindowTesting::MainWindowTest;
using WindowTesting::versionedImage;

#if defined(KESTREL_HAS_SIM) && defined(KESTREL_HAS_PACK)

namespace {

class PackageColumnTest : public MainWindowTest
{
protected:
    // The board runs V1.0.0 on the MCU and ICs and V3.0.0 on the FPGA.
    void open(const QStringList &simOptions = {})
    {
        startWindow(QStringList{"--fpga-version", "V3.0.0"} + simOptions);
        ASSERT_TRUE(waitForVersions("V1.0.0", "V3.0.0")) << m_sim->log().toStdString();
        child<QPushButton>("navFirmware")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return child<QWidget>("loadingDialog")->isHidden(); }, 5000));
    }

    QVariant cell(int partIndex, int role) const
    {
        return m_window->firmwareModel()->data(this->partIndex(partIndex).siblingAtColumn(2), role);
    }

    // Presses start; every question that opens is answered with the button named, its text noted.
    void startAnswering(const char *button)
    {
        std::function<void()> answer;
        answer = [this, button, &answer] {
            QWidget *box = QApplication::activeModalWidget();
            if (!box) {
                if (m_answering)
                    QTimer::singleShot(50, m_window.get(), answer);
                return;
            }
            questions << box->objectName() + ": " + box->findChild<QLabel *>("msgboxText")->text();
            box->findChild<QPushButton *>(QString::fromLatin1(button))->click();
        };
        m_answering = true;
        QTimer::singleShot(50, m_window.get(), answer);
        child<QPushButton>("startRenewButton")->click();
        m_answering = false;
    }

    QStringList questions;
    bool m_answering = false;
};

TEST_F(PackageColumnTest, ShowsThePackageVersionsAndAsksOnceAboutTheOlderPartWhoseNoChangesNothing)
{
    open();
    // Nothing before a package is read.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(cell(i, Qt::DisplayRole).toString().isEmpty()) << i;
    EXPECT_EQ(child<QLabel>("packageHeaderLabel")->text(), "Package");

    ASSERT_TRUE(choosePackage(
        pack({{"FPGA_A.dat", versionedImage("V2.0.0", 3000, 1)},
              {"IC_00.dat", versionedImage("V1.0.10", 2000, 2)},
              {"IC_01.dat", versionedImage("V1.0.10", 2000, 3)}},
             {"--image-version", "FPGA_A.dat=V2.0.0", "--image-version", "IC_00.dat=V1.0.10"})));
    const struct
    {
        int part;
        const char *text;
        bool amber;
    } rows[] = {
        {0, "", false},              // MCU: no image in the package
        {1, "V2.0.0 (older)", true}, // FPGA: below the installed V3.0.0
        {2, "V1.0.10", false},       // IC1: above V1.0.0
        {3, "Unknown", false},       // IC2: the image names no version
        {4, "", false},              // IC3: no image
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.part);
        EXPECT_EQ(cell(row.part, Qt::DisplayRole).toString(), row.text);
        EXPECT_EQ(cell(row.part, Qt::ForegroundRole).value<QColor>() == QColor(255, 191, 0), row.amber);
    }

    // No: the question came once, named the older part, and nothing started.
    startAnswering("msgboxCancelBtn");
    ASSERT_EQ(questions.size(), 1) << questions.join('\n').toStdString();
    EXPECT_EQ(questions.first(),
              "olderBox: The package holds an older version than the installed one for FPGA "
              "(V2.0.0, installed V3.0.0). Write the older version anyway?");
    EXPECT_FALSE(m_window->upgrading());
    EXPECT_TRUE(ControlDataModel::instance()->upgradePlan.files.isEmpty());
    EXPECT_TRUE(child<QPushButton>("startRenewButton")->isEnabled());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(part(i)->progress, 0) << i;
        EXPECT_TRUE(part(i)->statusText.isEmpty()) << i;
    }
    // The board heard nothing of it: no transfer began.
    QTest::qWait(300);
    EXPECT_FALSE(m_sim->log().contains("transfer started")) << m_sim->log().toStdString();

    // With the older part unticked, nothing is asked.
    m_window->firmwareModel()->setData(partIndex(1), Qt::Unchecked, Qt::CheckStateRole);
    m_window->firmwareModel()->setData(partIndex(2), Qt::Unchecked, Qt::CheckStateRole);
    m_window->firmwareModel()->setData(partIndex(3), Qt::Unchecked, Qt::CheckStateRole);
    questions.clear();
    startAnswering("msgboxCancelBtn");
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_FALSE(m_window->upgrading()); // nothing ticked: the window says so instead
}

// Yes writes the older FPGA image; the board restarts reporting its old version: the run
// fails naming the part and both versions, in red, and the part's bar says it failed.
TEST_F(PackageColumnTest, ARestartWithTheOldVersionIsTheNamedPartsFailure)
{
    open({"--keep-old-version"});
    ASSERT_TRUE(choosePackage(
        pack({{"FPGA_A.dat", versionedImage("V2.0.0", 3000, 1)}}, {"--image-version", "FPGA_A.dat=V2.0.0"})));
    startAnswering("msgboxOkBtn");
    ASSERT_EQ(questions.size(), 1);
    ASSERT_TRUE(m_window->upgrading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window->upgrading(); }, 30000)) << m_sim->log().toStdString();
    EXPECT_EQ(
        statusText(),
        "Upgrade failed: FPGA of OUTPUT_1xDP1.2_1xHDMI2.0_4xHDMI1.3 restarted with V3.0.0 instead of V2.0.0");
    EXPECT_TRUE(statusStyle().contains("red")) << statusStyle().toStdString();
    EXPECT_EQ(child<QLabel>("firmwareNoticeLabel")->text(), statusText());
    EXPECT_EQ(part(1)->statusText, "Failed");
    // The image itself arrived whole: only the restart tells.
    EXPECT_TRUE(m_sim->log().contains("stored; the FPGA keeps reporting its old version V3.0.0"))
        << m_sim->log().toStdString();
}

} // namespace

#endif
