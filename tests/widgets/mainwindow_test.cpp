// The main window against the chassis simulator: the firmware tree, an upgrade from a
// package, the refusal tips, the header box, hiding, quitting and reconnecting.
#include "widgets/mainwindowfixture.h"

#include "datamodel/controldatamodel.h"
#include "platform/porthold.h"
#include "systemcontrol/resultmodel.h"
#include "widgets/dialogwidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

using WindowTesting::MainWindowTest;
using WindowTesting::versionedImage;

#if defined(KESTREL_HAS_SIM) && defined(KESTREL_HAS_PACK)

TEST_F(MainWindowTest, StartShowsTheChassisCardAndItsVersionsWithoutAsking)
{
    startWindow();
    ASSERT_TRUE(waitForVersions("V1.0.0", "F1.0.0")) << m_sim->log().toStdString();
    const FInfo *unit = card();
    EXPECT_EQ(unit->name, "OUTPUT_1xDP1.2_1xHDMI2.0_4xHDMI1.3");
    EXPECT_EQ(unit->version, "V1.0.0");
    EXPECT_EQ(unit->portName, m_sim->pty());
    const QStringList expected{"MCU", "FPGA", "IC1", "IC2", "IC3"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(unit->children.at(i)->name, expected.at(i));
    EXPECT_EQ(part(2)->version, "V1.0.0");
    // The loading tip closes when the versions arrived.
    EXPECT_TRUE(QTest::qWaitFor([&] { return child<DialogWidget>("loadingDialog")->isHidden(); }, 2000));
}

TEST_F(MainWindowTest, UpgradesTwoTickedPartsAndShowsTheResultAndTheNewVersions)
{
    startWindow();
    ASSERT_TRUE(waitForVersions("V1.0.0", "F1.0.0"));
    const QString package = pack({{"FPGA_A.dat", versionedImage("F2.0.0", 6000, 1)},
                                  {"IC_00.dat", versionedImage("I2.0.0", 3000, 2)},
                                  {"IC_01.dat", versionedImage("I2.0.0", 2500, 3)}});
    ASSERT_TRUE(choosePackage(package));
    EXPECT_TRUE(child<QPushButton>("startRenewButton")->isEnabled());
    // The package offers three parts, all ticked; the operator leaves IC2 out.
    EXPECT_TRUE(part(1)->checked && part(2)->checked && part(3)->checked);
    EXPECT_FALSE(part(0)->selectable); // no MCU image in the package
    m_window->firmwareModel()->setData(partIndex(3), Qt::Unchecked, Qt::CheckStateRole);

    QList<int> fpga, ic1, ic2;
    QObject::connect(ResultModel::instance(), &ResultModel::signal_Processing_Changed, m_window.get(),
                     [&](ST_UpgradeProcessData d) {
                         (d.partType == 1 ? fpga : d.partType == 2 ? ic1 : ic2).append(int(d.percent));
                     });
    child<QPushButton>("startRenewButton")->click();
    EXPECT_TRUE(m_window->upgrading());
    EXPECT_FALSE(child<QPushButton>("reconnectButton")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("navOutput")->isEnabled());
    EXPECT_FALSE(part(1)->checkable);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window->upgrading(); }, 60000)) << m_sim->log().toStdString();
    EXPECT_EQ(statusText(), "Upgrade finished. Please switch the equipment off and on again.");
    EXPECT_TRUE(statusStyle().contains("green"));
    ASSERT_FALSE(fpga.isEmpty());
    ASSERT_FALSE(ic1.isEmpty());
    EXPECT_EQ(fpga.last(), 100);
    EXPECT_EQ(ic1.last(), 100);
    EXPECT_TRUE(std::is_sorted(fpga.begin(), fpga.end()));
    EXPECT_TRUE(ic2.isEmpty());
    EXPECT_EQ(part(1)->progress, 100);
    EXPECT_EQ(part(2)->progress, 100);
    EXPECT_EQ(part(3)->progress, 0);
    EXPECT_EQ(part(1)->statusText, "Succeeded");
    EXPECT_TRUE(child<QPushButton>("reconnectButton")->isEnabled());
    EXPECT_TRUE(part(1)->checkable);

    // The versions are asked for again after the upgrade.
    EXPECT_TRUE(waitForVersions("I2.0.0", "F2.0.0")) << part(0)->version.toStdString();
    EXPECT_EQ(part(2)->version, "I2.0.0");
}

TEST_F(MainWindowTest, StartRefusesWithoutAPackageOrWithoutATickedPart)
{
    startWindow();
    ASSERT_TRUE(waitForVersions("V1.0.0", "F1.0.0"));
    QTimer *tipTimer = child<QTimer>("tipTimer");

    // No package: the start button is disabled, but the slot still refuses.
    m_window->button1_clicked();
    EXPECT_EQ(statusText(), "Please select an upgrade package first");
    EXPECT_TRUE(statusStyle().contains("red"));
    EXPECT_TRUE(tipTimer->isActive());
    EXPECT_FALSE(m_window->upgrading());

    ASSERT_TRUE(choosePackage(pack({{"FPGA_A.dat", versionedImage("F2.0.0", 3000, 1)}})));
    child<QCheckBox>("headerCheckBox")->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(part(1)->checked);
    child<QPushButton>("startRenewButton")->click();
    EXPECT_EQ(statusText(), "Please tick the parts to upgrade");
    EXPECT_FALSE(m_window->upgrading());
    // A red tip goes after five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusText().isEmpty(); }, 7000));

    // A folder that holds no package: the red tip, nothing offered, no crash.
    const QString empty = m_dir.filePath("nothing-here");
    ASSERT_TRUE(QDir().mkpath(empty));
    ASSERT_TRUE(choosePackage(empty));
    EXPECT_EQ(statusText(), "No upgrade package found in the selected folder");
    EXPECT_TRUE(statusStyle().contains("red"));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(part(i)->selectable || part(i)->checked) << i;
}

// A port that kestrel-cli holds: the window waits its while, then names the holder.
TEST_F(MainWindowTest, APortHeldByTheCommandLineNamesItsHolder)
{
    m_sim = std::make_unique<SimProcess>(QStringList{"--control", m_socket});
    ASSERT_TRUE(m_sim->started()) << m_sim->output().toStdString();
    writeConfig(m_sim->pty());
    QProcess monitor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KESTREL_CONFIG", m_config);
    env.insert("XDG_DATA_HOME", m_dir.filePath("cli-data"));
    monitor.setProcessEnvironment(env);
    monitor.start(TestPaths::cli(), {"monitor", "--port", m_sim->pty()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return PortHold::heldElsewhere(m_sim->pty()); }, 15000));

    ControlDataModel::instance();
    m_window = std::make_unique<Widget>(m_dir.filePath("flag.txt"), quint16(0));
    MainController::instance()->startControllers();
    m_window->show();
    const QString expected = QStringLiteral("The serial port is used by another program: kestrel-cli monitor --port %1 (PID %2)")
                                 .arg(m_sim->pty())
                                 .arg(monitor.processId());
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusText() == expected; }, 15000)) << statusText().toStdString();
    EXPECT_TRUE(statusStyle().contains("red"));
    monitor.terminate();
    EXPECT_TRUE(monitor.waitForFinished(15000));
}

// Two package archives in one folder: the one used and the one passed over are both named.
TEST_F(MainWindowTest, SeveralPackagesInOneFolderAreNamed)
{
    startWindow();
    ASSERT_TRUE(waitForVersions("V1.0.0", "F1.0.0"));
    const QString first = pack({{"FPGA_A.dat", versionedImage("F2.0.0", 3000, 1)}}, {"--zip", "KESTREL_M620_A"});
    const QString second = pack({{"FPGA_A.dat", versionedImage("F3.0.0", 3000, 1)}}, {"--zip", "KESTREL_M620_B"});
    ASSERT_TRUE(QFile::rename(QDir(second).filePath("KESTREL_M620_B.zip"), QDir(first).filePath("KESTREL_M620_B.zip")));
    ASSERT_TRUE(choosePackage(first));
    EXPECT_EQ(statusText(), "Using KESTREL_M620_A.zip; also in the folder, ignored: KESTREL_M620_B.zip");
    EXPECT_TRUE(statusStyle().contains("#E98F07"));
    EXPECT_TRUE(part(1)->selectable);
}

TEST_F(MainWindowTest, HeaderBoxFollowsThePartTicksWithoutUntickingTheOthers)
{
    startWindow();
    ASSERT_TRUE(waitForVersions("V1.0.0", "F1.0.0"));
    ASSERT_TRUE(choosePackage(pack({{"MCU_A.dat", TestImages::mcuImage(QByteArray(300, 'm'))},
                                    {"FPGA_A.dat", versionedImage("F2.0.0", 3000, 1)},
                                    {"IC_00.dat", QByteArray(500, 'a')},
                                    {"IC_01.dat", QByteArray(500, 'b')},
                                    {"IC_02.dat", QByteArray(500, 'c')}})));
    QCheckBox *header = child<QCheckBox>("headerCheckBox");
    EXPECT_EQ(header->checkState(), Qt::Checked);

    // One part unticked: the card and the header box are unticked, the other parts stay.
    m_window->firmwareModel()->setData(partIndex(2), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(header->checkState(), Qt::Unchecked);
    EXPECT_FALSE(card()->checked);
    for (int i : {0, 1, 3, 4})
        EXPECT_TRUE(part(i)->checked) << i;

    // Ticking it again ticks the card and the box.
    m_window->firmwareModel()->setData(partIndex(2), Qt::Checked, Qt::CheckStateRole);
    EXPECT_TRUE(card()->checked);
    EXPECT_EQ(header->checkState(), Qt::Checked);

    // The box itself ticks and unticks everything.
    header->setCheckState(Qt::Unchecked);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(part(i)->checked) << i;
    header->setCheckState(Qt::Checked);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(part(i)->checked) << i;

    // Unticking the card unticks its parts and the box.
    const QModelIndex cardIndex = m_window->firmwareModel()->index(0, 0);
    m_window->firmwareModel()->setData(cardIndex, Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(header->checkState(), Qt::Unchecked);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(part(i)->checked) << i;
}

TEST_F(MainWindowTest, CloseHidesAndTheTrayQuitAsksFirst)
{
    startWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->close();
    if (QSystemTrayIcon::isSystemTrayAvailable())
        EXPECT_FALSE(m_window->isVisible());
    else
        EXPECT_TRUE(m_window->isMinimized()); // nobody could reach a hidden window
    m_window->showFromControlChannel();
    EXPECT_TRUE(m_window->isVisible());

    // The tray's quit asks; refused, the window stays and its dimming goes.
    QString asked;
    QTimer::singleShot(300, [&] {
        QWidget *box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        asked = box->objectName();
        QPushButton *cancel = box->findChild<QPushButton *>("msgboxCancelBtn");
        ASSERT_NE(cancel, nullptr);
        cancel->click();
    });
    QAction *quit = child<QMenu>("trayMenu")->findChild<QAction *>("trayQuitAction");
    ASSERT_NE(quit, nullptr);
    quit->trigger();
    EXPECT_EQ(asked, "quitBox");
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_TRUE(child<QWidget>("dimOverlay")->isHidden());
    EXPECT_FALSE(ControlDataModel::instance()->equipmentAlarmDataModel.alarmDisabled);

    // Accepted: the reports are switched off and the window goes.
    QTimer::singleShot(300, [&] {
        QWidget *box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        box->findChild<QPushButton *>("msgboxOkBtn")->click();
    });
    quit->trigger();
    EXPECT_TRUE(ControlDataModel::instance()->equipmentAlarmDataModel.alarmDisabled);
    EXPECT_FALSE(m_window->isVisible());
}

// The tray's quit, accepted: before the program ends, the chassis gets one last resource
// report with the CPU, GPU and memory checks off, and the quit waits for it no longer than
// its bound.
TEST_F(MainWindowTest, QuittingSendsALastReportWithTheChecksOff)
{
    const QString dump = m_dir.filePath("reports.json");
    const auto reports = [&] {
        QFile f(dump);
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
    };
    const auto lastReport = [&] {
        return QByteArray::fromHex(reports().value("lastResourceReport").toString().toLatin1());
    };
    startWindow({"--report-dump", dump});
    ASSERT_TRUE(waitForVersions("V1.0.0", "F1.0.0")) << m_sim->log().toStdString();
    // The reports so far have the configuration's CPU check on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports().value("resourceReports").toInt() >= 1; }, 10000));
    ASSERT_EQ(lastReport().size(), 80);
    EXPECT_EQ(quint8(lastReport().at(0)), 1);
    const int before = reports().value("resourceReports").toInt();

    QElapsedTimer accepted;
    QTimer::singleShot(300, [&] {
        QWidget *box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        accepted.start();
        box->findChild<QPushButton *>("msgboxOkBtn")->click();
    });
    // The quit ends the event loop it runs in, as it ends the program's.
    QEventLoop loop;
    bool gaveUp = false;
    QTimer::singleShot(0,
                       [&] { child<QMenu>("trayMenu")->findChild<QAction *>("trayQuitAction")->trigger(); });
    QTimer::singleShot(10000, &loop, [&] {
        gaveUp = true;
        loop.quit();
    });
    loop.exec();
    ASSERT_FALSE(gaveUp) << "the application did not quit";
    ASSERT_TRUE(accepted.isValid());
    EXPECT_LE(accepted.elapsed(), Widget::LastReportMs + 500);
    EXPECT_FALSE(m_window->isVisible());

    // It left before the quit, so the simulator has it (its record is written shortly after).
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports().value("resourceReports").toInt() > before; }, 2000));
    const QByteArray last = lastReport();
    ASSERT_EQ(last.size(), 80);
    EXPECT_EQ(last.mid(0, 3).toHex(' '), "00 3c 50");  // CPU: off, thresholds as configured
    EXPECT_EQ(quint8(last.at(16)), 0);                 // GPU off
    EXPECT_EQ(quint8(last.at(32)), 0);                 // memory off
    EXPECT_EQ(last.mid(48, 3).toHex(' '), "01 46 5a"); // the disk stays on
}

TEST_F(MainWindowTest, ReconnectHoldsItsButtonForEightSeconds)
{
    startWindow();
    ASSERT_TRUE(waitForVersions("V1.0.0", "F1.0.0"));
    QPushButton *reconnect = child<QPushButton>("reconnectButton");
    reconnect->click();
    EXPECT_FALSE(reconnect->isEnabled());
    EXPECT_FALSE(m_window->reconnectAllowed());
    EXPECT_EQ(statusText(), "Connecting to the serial port...");
    // The link comes back and the versions are read again meanwhile.
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusText() == "Serial port connected"; }, 6000)) << statusText().toStdString();
    QTest::qWait(1000);
    EXPECT_FALSE(reconnect->isEnabled()); // still held
    EXPECT_TRUE(QTest::qWaitFor([&] { return reconnect->isEnabled(); }, 9000));
    EXPECT_TRUE(m_window->reconnectAllowed());
    EXPECT_TRUE(waitForVersions("V1.0.0", "F1.0.0"));
}

#endif

#if defined(KESTREL_HAS_SIM) && defined(KESTREL_HAS_PACK)

using TestImages::mcuImage;

TEST_F(MainWindowTest, AnUnpreparedAdapterIsPreparedOnlyWhenTheOperatorAgrees)
{
    startWindow({"--adapter-unprepared"});
    ASSERT_TRUE(waitForVersions("V1.0.0", "F1.0.0"));
    ASSERT_TRUE(choosePackage(pack({{"MCU_A.dat", mcuImage(versionedImage("I2.0.0", 900, 4))}})));

    // First time: the operator refuses. The run ends, nothing is prepared.
    QString asked;
    const char *button = "dialogCancelBtn";
    // The question comes when the run reaches the adapter: answer it when it shows.
    QTimer answerer;
    answerer.setInterval(100);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box || box->objectName() != "prepareAdapterDialog")
            return;
        asked = box->findChild<QLabel *>("prepareAdapterText")->text();
        box->findChild<QPushButton *>(button)->click();
    });
    answerer.start();
    child<QPushButton>("startRenewButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window->upgrading() && !asked.isEmpty(); }, 30000))
        << m_sim->log().toStdString();
    EXPECT_TRUE(asked.contains(m_sim->pty())) << asked.toStdString();
    // The part and the reason are named.
    const QString failed =
        QStringLiteral("Upgrade failed at MCU of OUTPUT_1xDP1.2_1xHDMI2.0_4xHDMI1.3: adapter control socket "
                       "%1: adapter not prepared (EEPROM marker \"\", expected \"kstr\")")
            .arg(m_socket);
    EXPECT_EQ(statusText(), failed);
    EXPECT_EQ(part(0)->statusText, "Failed");
    // Nothing is prepared behind the operator's back.
    QTest::qWait(1000);
    EXPECT_EQ(statusText(), failed);

    // Second time: the operator agrees; the adapter is prepared and must be replugged.
    asked.clear();
    button = "dialogAcceptBtn";
    child<QPushButton>("startRenewButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 30000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return statusText() == languageTable().zhInterfaceFinishPleaseCloseUpgradeTip; }, 20000))
        << statusText().toStdString() << "\n"
        << m_sim->log().toStdString();
    EXPECT_TRUE(statusStyle().contains("green"));
}

#endif
