// The window finds a board whose MCU was left half written: the firmware page shows the
// MCU in red as waiting in its bootloader, offers the package of the last upgrade, and one
// press of the start button writes the MCU through the bootloader; the board then runs it.
#include "datamodel/usersettings.h"
#include "widgets/mainwindowfixture.h"

#include <QLineEdit>

namespace {

using namespace WindowTesting;

#if defined(KESTREL_HAS_SIM) && defined(KESTREL_HAS_PACK)

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(MainWindowTest, ABoardInItsBootloaderIsShownAndOneUpgradeWritesItsMcu)
{
    // An earlier upgrade was started with this package and cut short while it wrote the MCU.
    writeConfig(QString());
    const QByteArray program = versionedImage("M5.0.0", 2000, 7);
    const QString package = pack({{"MCU_A.dat", TestImages::mcuImage(program)}});
    {
        UserSettings settings;
        settings.setLastPackage(package);
        ASSERT_TRUE(settings.sync());
    }
    const QString flash = m_dir.filePath("flash.bin");
    startWindow({"--flash-erased", "--dump-flash", flash});

    ASSERT_TRUE(QTest::qWaitFor([&] { return card() && part(0)->needsFirmware; }, 30000))
        << m_sim->log().toStdString();
    EXPECT_EQ(part(0)->version, "in bootloader \u2014 needs its firmware");
    EXPECT_TRUE(part(0)->checked);
    EXPECT_FALSE(part(1)->selectable); // the FPGA cannot be reached before the MCU runs
    MyModel *model = m_window->firmwareModel();
    const QModelIndex mcuVersion = model->index(0, 1, model->index(0, 0));
    EXPECT_EQ(model->data(mcuVersion, Qt::ForegroundRole).value<QColor>(), QColor(235, 64, 52));
    EXPECT_EQ(statusText(),
              "The MCU of OUTPUT_1xDP1.2_1xHDMI2.0_4xHDMI1.3 is in its bootloader and needs its "
              "firmware: upgrade its MCU");
    EXPECT_EQ(statusStyle(), "color:red");
    // The last package is loaded for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return child<QPushButton>("startRenewButton")->isEnabled(); }, 15000));
    EXPECT_EQ(child<QLineEdit>("packagePathEdit")->text(), QDir::toNativeSeparators(package));
    // No device-link frame went to the bootloader: the simulator logged no request.
    EXPECT_FALSE(m_sim->log().contains("request ")) << m_sim->log().toStdString();

    child<QPushButton>("startRenewButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window->upgrading(); }, 90000)) << m_sim->log().toStdString();
    EXPECT_EQ(statusText(), languageTable().zhUpgradeFinish_ShutdownPower);
    EXPECT_EQ(readFile(flash).left(program.size()), program); // the last chunk is padded
    // The board runs the new program and answers again.
    EXPECT_TRUE(waitForVersions("M5.0.0", "F1.0.0")) << m_sim->log().toStdString();
    EXPECT_FALSE(part(0)->needsFirmware);
}

#endif

} // namespace
