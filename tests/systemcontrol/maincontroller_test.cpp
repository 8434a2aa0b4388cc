// The controller framework against the chassis simulator.
#include "datamodel/controldatamodel.h"
#include "support/simcontrolclient.h"
#include "support/simprocess.h"
#include "support/testpaths.h"
#include "systemcomm/linkregistry.h"
#include "systemcomm/serialportcontroller.h"
#include "systemcontrol/controllerfireware.h"
#include "systemcontrol/controllerfirewareupgrade.h"
#include "systemcontrol/maincontroller.h"
#include "systemcontrol/resultmodel.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Every test that reaches initControllers runs with a simulator adapter setting, so a silent
// port's probe can never reach a real adapter on the machine running the tests.
class MainControllerTest : public ::testing::Test
{
protected:
    // Points KESTREL_CONFIG at a Config.ini in the temporary directory. Its port description
    // matches no adapter, and its adapter is the simulator socket that tests pass through
    // --control.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_socket = m_dir.filePath(QStringLiteral("adapter.sock"));
        // Whether the variable was set is kept apart from its value, because set-but-empty and
        // unset must be restored differently.
        m_hadConfig = qEnvironmentVariableIsSet("KESTREL_CONFIG");
        m_previousConfig = qgetenv("KESTREL_CONFIG");
        const QString config = m_dir.filePath(QStringLiteral("Config.ini"));
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Device]\nportDescriptions=No Such Adapter Description\nadapter=sim:" +
                QFile::encodeName(m_socket) + "\n");
        f.close();
        qputenv("KESTREL_CONFIG", QFile::encodeName(config));
    }
    // Puts KESTREL_CONFIG back as it was before SetUp, so later tests do not pick up this test's
    // Config.ini.
    void TearDown() override
    {
        if (m_hadConfig)
            qputenv("KESTREL_CONFIG", m_previousConfig);
        else
            qunsetenv("KESTREL_CONFIG");
    }

    // Removes its directory, with the config file and socket path, when the fixture is destroyed.
    QTemporaryDir m_dir;
    QString m_socket;
    QByteArray m_previousConfig;
    bool m_hadConfig = false;
};

TEST_F(MainControllerTest, KindsWithoutAControllerAreRefused)
{
    MainController *main = MainController::instance();
    // None of these kinds has a controller, so both query and command must return false for each
    // one.
    for (int kind : {3, 13, 8, 0, 42}) {
        EXPECT_FALSE(main->queryController({kind, 0, QString()})) << kind;
        EXPECT_FALSE(main->commandController({kind, 0, QString()})) << kind;
    }
}

#ifdef KESTREL_HAS_SIM

TEST_F(MainControllerTest, LowestNumberedPortGetsTheOnlyLinkAndVersionsArrive)
{
    // Two simulators; the one on the lower-numbered pseudo-terminal is the chassis.
    SimProcess a({"--mcu-version", "A1", "--fpga-version", "A2"});
    SimProcess b({"--mcu-version", "B1", "--fpga-version", "B2"});
    ASSERT_TRUE(a.started() && b.started());
    // Compares the number after the last slash, e.g. "/dev/pts/10" gives 10. Comparing the strings
    // would put 10 before 9.
    const auto number = [](const QString &p) { return p.section('/', -1).toInt(); };
    const QString low = number(a.pty()) < number(b.pty()) ? a.pty() : b.pty();
    const QString lowVersion = low == a.pty() ? "A1" : "B1";

    MainController *main = MainController::instance();
    // Only these two ports are candidates, instead of any found on the machine.
    main->setPortOverride({a.pty(), b.pty()});
    QSignalSpy changed(ResultModel::instance(),
                       qOverload<int, int>(&ResultModel::signal_autoSyncModelData_Changed));
    main->initControllers();
    // Only the lower-numbered port gets a link; the other simulator is left alone.
    ASSERT_EQ(main->links().size(), 1);
    EXPECT_EQ(main->links().firstKey(), low);
    ASSERT_NE(main->controller(ControllerFireware::Kind), nullptr);

    // The identity answer (relayed through the event loop) makes the card record.
    ASSERT_TRUE(QTest::qWaitFor([&] { return LinkRegistry::find(low).has_value(); }, 3000));
    EXPECT_EQ(LinkRegistry::find(low)->linkState, LinkRegistry::Linked);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<ProgramInfo> cards = ControlDataModel::instance()->firewareModel.programs();
            return !cards.isEmpty() && cards.first().portName() == low;
        },
        3000));

    EXPECT_TRUE(main->queryController({ControllerFireware::Kind, ControllerFireware::CodeVersionQuery, low}));
    // Waits until both versions have arrived, since the answers come through the event loop.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const ProgramInfo card = ControlDataModel::instance()->firewareModel.programs().first();
            return card.version(CommonType::FPGA).size() > 0 && card.version(CommonType::MCU).size() > 0;
        },
        5000));
    const ProgramInfo card = ControlDataModel::instance()->firewareModel.programs().first();
    EXPECT_EQ(card.version(CommonType::MCU), lowVersion);
    // The test expects IC3 to report the same string the simulator was given for the MCU.
    EXPECT_EQ(card.version(CommonType::IC3), lowVersion);
}

// "Log/traceFrames" of the program configuration travels from the data model to every link.
TEST_F(MainControllerTest, TraceSettingOfTheConfigurationReachesTheLinks)
{
    SimProcess sim;
    ASSERT_TRUE(sim.started());
    InforOfConfig &config = ControlDataModel::instance()->inforOfConfig;
    // Built from a file that does not exist, only so that it can hold a copy of the live
    // configuration, which is restored after the loop.
    InforOfConfig saved(m_dir.filePath(QStringLiteral("absent.ini")));
    saved = config;
    MainController *main = MainController::instance();
    main->setPortOverride({sim.pty()});
    // Both values are tried, so a link that keeps a fixed default cannot pass.
    for (const bool trace : {true, false}) {
        SCOPED_TRACE(trace ? "trace on" : "trace off");
        const QString path = m_dir.filePath(QStringLiteral("trace%1.ini").arg(int(trace)));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(trace ? "[Log]\ntraceFrames=true\n" : "[Log]\ntraceFrames=false\n");
        file.close();
        // Replaces the live configuration; initControllers below reads the new trace setting from
        // it.
        config = InforOfConfig(path);
        main->initControllers();
        ASSERT_EQ(main->links().size(), 1);
        EXPECT_EQ(main->links().first()->traceFrames(), trace);
    }
    config = saved;
}

// Two candidates with the same lowest number: still one link.
TEST_F(MainControllerTest, CandidatesSharingTheLowestNumberGiveOneLink)
{
    // Both paths end in chassis3, so the two candidates tie on the lowest number.
    const QString first = m_dir.filePath(QStringLiteral("a/chassis3"));
    const QString second = m_dir.filePath(QStringLiteral("b/chassis3"));
    QDir().mkpath(m_dir.filePath(QStringLiteral("a")));
    QDir().mkpath(m_dir.filePath(QStringLiteral("b")));
    // --link puts each simulator's port at the given path.
    SimProcess a({"--link", first});
    SimProcess b({"--link", second});
    ASSERT_TRUE(a.started() && b.started());
    MainController *main = MainController::instance();
    main->setPortOverride({first, second});
    main->initControllers();
    EXPECT_EQ(main->links().size(), 1);
    // Of the two tied candidates, the test expects the first one listed to keep the link.
    EXPECT_TRUE(main->links().contains(first));
}

TEST_F(MainControllerTest, NoPortReportsCode14)
{
    MainController *main = MainController::instance();
    const QString missing = QStringLiteral("/dev/kestrel-no-such-port");
    main->setPortOverride({missing});
    QSignalSpy results(ResultModel::instance(), &ResultModel::signal_ResultModel_Changed);
    main->initControllers();
    EXPECT_FALSE(main->links().contains(missing));
    // Silent ports that earlier tests left in the registry are probed afterwards and report
    // on their own; the missing port's report is among the results.
    bool reported = false;
    // Several results may arrive, so the loop looks for the NoSerialPort one instead of relying on
    // its position.
    for (const QList<QVariant> &r : results) {
        if (r.at(1).value<ST_ResultData>().resultType == ResultCode::NoSerialPort) {
            reported = true;
            EXPECT_FALSE(r.at(0).toBool());
        }
    }
    EXPECT_TRUE(reported);
    // Controllers exist all the same; their sends are skipped.
    EXPECT_NE(main->controller(ControllerFireware::Kind), nullptr);
}

// A silent port whose adapter is not prepared, at start-up: the probe reports the adapter
// and writes nothing; the operator's explicit request prepares it.
TEST_F(MainControllerTest, SilentPortWithAnUnpreparedAdapterIsOnlyReported)
{
    // A silent simulator whose adapter reports itself unprepared, answering on the fixture's
    // socket.
    SimProcess sim({"--silent", "--control", m_socket, "--adapter-unprepared"});
    ASSERT_TRUE(sim.started());
    MainController *main = MainController::instance();
    main->setPortOverride({sim.pty()});
    QSignalSpy results(ResultModel::instance(), &ResultModel::signal_ResultModel_Changed);
    main->initControllers();

    QString adapter;
    for (const QList<QVariant> &r : results) {
        const ST_ResultData data = r.at(1).value<ST_ResultData>();
        if (data.resultType == ResultCode::AdapterNotPrepared && data.portName == sim.pty()) {
            EXPECT_FALSE(r.at(0).toBool());
            // Kept so the test can check below that the report names this simulator's port.
            adapter = data.message;
        }
    }
    EXPECT_TRUE(adapter.contains(sim.pty())) << qPrintable(adapter);
    SimTesting::ControlClient control(m_socket);
    // Still unprepared after start-up: the probe reported the adapter but changed nothing.
    EXPECT_EQ(control.exchange(SimAdapterProtocol::preparedRequest()), QByteArray("OK unprepared\n"));
    EXPECT_EQ(control.exchange(SimAdapterProtocol::modeRequest()), QByteArray("OK normal\n"));
    EXPECT_FALSE(sim.log().contains(QStringLiteral("prepared with marker")));

    results.clear();
    EXPECT_TRUE(main->commandController(
        {ControllerFirewareUpgrade::Kind, ControllerFirewareUpgrade::CodePrepareAdapter, sim.pty()}));
    // The result is already posted when commandController returns, so there is no wait here.
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results.at(0).at(0).toBool());
    EXPECT_EQ(results.at(0).at(1).value<ST_ResultData>().resultType, ResultCode::AdapterOrProbe);
    EXPECT_EQ(control.exchange(SimAdapterProtocol::preparedRequest()), QByteArray("OK prepared kstr\n"));
}

// A second start (a reconnect with no link yet) replaces the controllers: the earlier set
// no longer answers, so every reply is handled once.
TEST_F(MainControllerTest, SecondStartReplacesTheControllers)
{
    SimProcess sim({"--mcu-version", "A1", "--fpga-version", "A2"});
    ASSERT_TRUE(sim.started());
    MainController *main = MainController::instance();
    main->setPortOverride({sim.pty()});
    main->initControllers();
    // A QPointer turns null once the earlier controller is deleted, which is what the wait below
    // checks for.
    QPointer<IControlBase> first = main->controller(ControllerFireware::Kind);
    // Waits for the identity answer to register the port before the second start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return LinkRegistry::find(sim.pty()).has_value(); }, 3000));
    main->initControllers();
    ASSERT_EQ(main->links().size(), 1); // the port keeps its link
    EXPECT_NE(main->controller(ControllerFireware::Kind), first.data());
    // The deletion may happen later through the event loop, so it is polled for instead of checked
    // at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 3000)) << "the earlier set was not deleted";

    QSignalSpy changed(ResultModel::instance(),
                       qOverload<int, int>(&ResultModel::signal_autoSyncModelData_Changed));
    EXPECT_TRUE(
        main->queryController({ControllerFireware::Kind, ControllerFireware::CodeVersionQuery, sim.pty()}));
    // A fixed pause, so that answers which arrive late are counted too.
    QTest::qWait(1500);
    int versionAnswers = 0;
    for (const QList<QVariant> &c : changed)
        versionAnswers += c.at(0).toInt() == 5 ? 1 : 0;
    // The test expects exactly two such notifications for one query; if the earlier set still
    // answered, there would be more.
    EXPECT_EQ(versionAnswers, 2);
}

#endif

} // namespace
