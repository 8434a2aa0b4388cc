// The host alarm reporters against the chassis simulator, which records the reports.
#include "cli/chassisconnect.h"
#include "datamodel/controldatamodel.h"
#include "support/simprocess.h"
#include "support/testpaths.h"
#include "systemcomm/serialportcontroller.h"
#include "systemcontrol/controllerequipmentalarm.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <mutex>

namespace {

#ifdef KESTREL_HAS_SIM

class AlarmReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_dump = m_dir.filePath("reports.json");
        m_sim = std::make_unique<SimProcess>(QStringList{"--report-dump", m_dump});
        ASSERT_TRUE(m_sim->started());
        m_link = std::make_shared<SerialportController>();
        m_link->setPortName(m_sim->pty().toStdString());
        ASSERT_TRUE(m_link->switchMode(0, true));
        ASSERT_TRUE(ChassisConnect::waitFor([this] { return m_link->handshakeOk(); }, 3000));
        // Let the handshake's relay run, so that the registry names the linked port.
        ChassisConnect::waitFor([] { return false; }, 100);

        QFile settings(m_dir.filePath("user.ini"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(
            "[CPU]\ncheck=true\nnormal=70\nlevel=90\n[GPU]\ncheck=false\n[Memory]\ncheck=true\nnormal=60\n"
            "level=80\n");
        settings.close();
        m_sources.userSettingsFile = m_dir.filePath("user.ini");
        QFile program(m_dir.filePath("program.ini"));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("[CPU]\ncheck=true\nnormal=60\nlevel=80\n[GPU]\ncheck=true\nnormal=55\nlevel=75\n"
                      "[Memory]\ncheck=true\nnormal=60\nlevel=80\n");
        program.close();
        m_sources.programConfigFile = m_dir.filePath("program.ini");
        m_sources.videoDevices = m_dir.filePath("no-video");
        m_sources.netRoot = m_dir.filePath("no-net");
    }

    void TearDown() override
    {
        ControlDataModel::instance()->equipmentAlarmDataModel.alarmPaused = false;
        ControlDataModel::instance()->equipmentAlarmDataModel.alarmDisabled = false;
    }

    QJsonObject reports() const
    {
        QFile f(m_dump);
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
    }

    QTemporaryDir m_dir;
    QString m_dump;
    std::unique_ptr<SimProcess> m_sim;
    std::shared_ptr<SerialportController> m_link;
    ControllerEquipmentAlarm::Sources m_sources;
};

TEST_F(AlarmReportTest, BothReportsReachTheLinkedChassis)
{
    ControllerEquipmentAlarm alarm({{m_sim->pty(), m_link}}, m_sources);
    EXPECT_EQ(alarm.targetPort(), m_sim->pty());
    alarm.writeDeviceData(ControllerEquipmentAlarm::Kind, QString());
    ASSERT_TRUE(ChassisConnect::waitFor(
        [this] {
            return reports().value("resourceReports").toInt() >= 1 &&
                   reports().value("portReports").toInt() >= 1;
        },
        8000));
    const QByteArray resource =
        QByteArray::fromHex(reports().value("lastResourceReport").toString().toLatin1());
    ASSERT_EQ(resource.size(), 80);
    EXPECT_EQ(resource.mid(0, 3).toHex(), "01465a");  // CPU as the operator set it
    // GPU not checked; its thresholds, missing from the user file, are the program's.
    EXPECT_EQ(resource.mid(16, 3).toHex(), "00374b");
    EXPECT_EQ(resource.mid(32, 3).toHex(), "013c50");
    EXPECT_EQ(resource.mid(48, 3).toHex(), "01465a");
    EXPECT_LE(quint8(resource.at(3)), 100);
    const QByteArray ports = QByteArray::fromHex(reports().value("lastPortReport").toString().toLatin1());
    ASSERT_EQ(ports.size(), 128);
    EXPECT_EQ(ports.mid(64, 4).toHex(), "04010000"); // no capture inputs
    EXPECT_EQ(ports.mid(96, 4).toHex(), "06010c00"); // no data ports
    ControlDataModel *model = ControlDataModel::instance();
    std::lock_guard<std::mutex> lock(model->linkMutex); // the reporters still run
    EXPECT_EQ(model->linkBusy, 0);
}

TEST_F(AlarmReportTest, WithoutAUserFileTheProgramConfigurationsChoicesAreReported)
{
    m_sources.userSettingsFile = m_dir.filePath("never-applied.ini");
    ControllerEquipmentAlarm alarm({{m_sim->pty(), m_link}}, m_sources);
    alarm.writeDeviceData(ControllerEquipmentAlarm::Kind, QString());
    ASSERT_TRUE(ChassisConnect::waitFor([this] { return reports().value("resourceReports").toInt() >= 1; }, 8000));
    const QByteArray resource =
        QByteArray::fromHex(reports().value("lastResourceReport").toString().toLatin1());
    ASSERT_EQ(resource.size(), 80);
    EXPECT_EQ(resource.mid(0, 3).toHex(), "013c50");
    EXPECT_EQ(resource.mid(16, 3).toHex(), "01374b");
    EXPECT_EQ(resource.mid(32, 3).toHex(), "013c50");
    EXPECT_FALSE(QFile::exists(m_sources.userSettingsFile)); // reading creates nothing
}

TEST_F(AlarmReportTest, ReportsComeAboutEverySixAndTenSeconds)
{
    ControllerEquipmentAlarm alarm({{m_sim->pty(), m_link}}, m_sources);
    alarm.writeDeviceData(ControllerEquipmentAlarm::Kind, QString());
    // Resource reports near 1, 7 and 13 s (a one-second sample, then 5 s apart); port
    // reports near 0 and 10 s.
    ChassisConnect::waitFor([] { return false; }, 13500);
    const int resources = reports().value("resourceReports").toInt();
    EXPECT_GE(resources, 2);
    EXPECT_LE(resources, 3);
    EXPECT_EQ(reports().value("portReports").toInt(), 2);
}

TEST_F(AlarmReportTest, PausedReportersStayQuietAndStopPromptly)
{
    ControlDataModel::instance()->equipmentAlarmDataModel.alarmPaused = true;
    auto alarm = std::make_unique<ControllerEquipmentAlarm>(LinkMap{{m_sim->pty(), m_link}}, m_sources);
    alarm->writeDeviceData(ControllerEquipmentAlarm::Kind, QString());
    ChassisConnect::waitFor([] { return false; }, 1500);
    EXPECT_EQ(reports().value("resourceReports").toInt(), 0);
    EXPECT_EQ(reports().value("portReports").toInt(), 0);

    // Released, the port report goes at once; then the reporters sit in their waits.
    ControlDataModel::instance()->equipmentAlarmDataModel.alarmPaused = false;
    ASSERT_TRUE(
        ChassisConnect::waitFor([this] { return reports().value("portReports").toInt() >= 1; }, 5000));
    QElapsedTimer clock;
    clock.start();
    alarm.reset();
    // The waits are 5 and 10 s long; stopping must not sit them out.
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST_F(AlarmReportTest, ClosingTheProgramReportsTheChecksAsOff)
{
    ControlDataModel::instance()->equipmentAlarmDataModel.alarmDisabled = true;
    ControllerEquipmentAlarm alarm({{m_sim->pty(), m_link}}, m_sources);
    alarm.writeDeviceData(ControllerEquipmentAlarm::Kind, QString());
    ASSERT_TRUE(
        ChassisConnect::waitFor([this] { return reports().value("resourceReports").toInt() >= 1; }, 8000));
    const QByteArray resource =
        QByteArray::fromHex(reports().value("lastResourceReport").toString().toLatin1());
    ASSERT_EQ(resource.size(), 80);
    EXPECT_EQ(resource.at(0), 0);
    EXPECT_EQ(resource.at(16), 0);
    EXPECT_EQ(resource.at(32), 0);
    EXPECT_EQ(resource.at(48), 1);
}

// The last report at quitting goes at once, without waiting for a reporter cycle, with the
// checks off and the operator's thresholds.
TEST_F(AlarmReportTest, TheLastReportGoesAtOnceWithTheChecksOff)
{
    ControlDataModel::instance()->equipmentAlarmDataModel.alarmDisabled = true;
    ControllerEquipmentAlarm alarm({{m_sim->pty(), m_link}}, m_sources);
    QSignalSpy done(&alarm, &ControllerEquipmentAlarm::signal_LastReportDone);
    alarm.sendLastReport(1500);
    // The report's own thread emits the signal, possibly before a wait would start.
    ASSERT_TRUE(ChassisConnect::waitFor([&done] { return done.count() >= 1; }, 3000));
    EXPECT_TRUE(done.at(0).at(0).toBool());
    // It has left the program; the simulator writes its record shortly after.
    ASSERT_TRUE(
        ChassisConnect::waitFor([this] { return reports().value("resourceReports").toInt() == 1; }, 2000));
    const QByteArray resource =
        QByteArray::fromHex(reports().value("lastResourceReport").toString().toLatin1());
    ASSERT_EQ(resource.size(), 80);
    EXPECT_EQ(resource.mid(0, 3).toHex(' '), "00 46 5a");
    EXPECT_EQ(resource.mid(16, 3).toHex(' '), "00 37 4b");
    EXPECT_EQ(resource.mid(32, 3).toHex(' '), "00 3c 50");
    EXPECT_EQ(resource.mid(48, 3).toHex(' '), "01 46 5a");

    // Once per controller: a second call sends nothing more.
    alarm.sendLastReport(1500);
    ASSERT_TRUE(ChassisConnect::waitFor([&done] { return done.count() >= 2; }, 3000));
    EXPECT_FALSE(done.at(1).at(0).toBool());
    ChassisConnect::waitFor([] { return false; }, 300);
    EXPECT_EQ(reports().value("resourceReports").toInt(), 1);
}

// The device link stays taken (a reporter's cycle, or a user operation that paused the
// reports, such as an upgrade with the board in its bootloader): the last report is not
// forced through, and the quit is not held up beyond its bound.
struct BusyLinkCase
{
    const char *name;
    bool paused;
    bool linkTaken;
};

class LastReportOnABusyLink : public AlarmReportTest, public ::testing::WithParamInterface<BusyLinkCase>
{
};

TEST_P(LastReportOnABusyLink, GivesUpAtItsBound)
{
    ControlDataModel *shared = ControlDataModel::instance();
    shared->equipmentAlarmDataModel.alarmDisabled = true;
    shared->equipmentAlarmDataModel.alarmPaused = GetParam().paused;
    if (GetParam().linkTaken) {
        std::lock_guard<std::mutex> lock(shared->linkMutex);
        shared->linkBusy = -1;
    }
    ControllerEquipmentAlarm alarm({{m_sim->pty(), m_link}}, m_sources);
    QSignalSpy done(&alarm, &ControllerEquipmentAlarm::signal_LastReportDone);
    QElapsedTimer clock;
    clock.start();
    alarm.sendLastReport(400);
    ASSERT_TRUE(ChassisConnect::waitFor([&done] { return done.count() >= 1; }, 3000));
    EXPECT_FALSE(done.at(0).at(0).toBool());
    // Its bound, not the test's 3 s (with room for a slow sanitizer build).
    EXPECT_LT(clock.elapsed(), 2500);
    shared->releaseLink();
    ChassisConnect::waitFor([] { return false; }, 300);
    EXPECT_EQ(reports().value("resourceReports").toInt(), 0);
    std::lock_guard<std::mutex> lock(shared->linkMutex);
    EXPECT_EQ(shared->linkBusy, 0); // nothing left taken
}

INSTANTIATE_TEST_SUITE_P(Cases, LastReportOnABusyLink,
                         ::testing::Values(BusyLinkCase{"LinkTaken", false, true},
                                           BusyLinkCase{"ReportsPaused", true, false}),
                         [](const ::testing::TestParamInfo<BusyLinkCase> &info) {
                             return std::string(info.param.name);
                         });

#endif

} // namespace
