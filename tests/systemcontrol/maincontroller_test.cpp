// The controller framework against the chassis simulator.
#include "datamodel/controldatamodel.h"
#include "support/simprocess.h"
#include "systemcomm/linkregistry.h"
#include "systemcomm/serialportcontroller.h"
#include "systemcontrol/controllerfireware.h"
#include "systemcontrol/maincontroller.h"
#include "systemcontrol/resultmodel.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(MainControllerTest, KindsWithoutAControllerAreRefused)
{
    MainController *main = MainController::instance();
    for (int kind : {3, 13, 8, 0, 42}) {
        EXPECT_FALSE(main->queryController({kind, 0, QString()})) << kind;
        EXPECT_FALSE(main->commandController({kind, 0, QString()})) << kind;
    }
}

#ifdef KESTREL_SIM_PATH

TEST(MainControllerTest, LowestNumberedPortGetsTheOnlyLinkAndVersionsArrive)
{
    // Two simulators; the one on the lower-numbered pseudo-terminal is the chassis.
    SimProcess a({"--mcu-version", "A1", "--fpga-version", "A2"});
    SimProcess b({"--mcu-version", "B1", "--fpga-version", "B2"});
    ASSERT_TRUE(a.started() && b.started());
    const auto number = [](const QString &p) { return p.section('/', -1).toInt(); };
    const QString low = number(a.pty()) < number(b.pty()) ? a.pty() : b.pty();
    const QString lowVersion = low == a.pty() ? "A1" : "B1";

    MainController *main = MainController::instance();
    main->setPortOverride({a.pty(), b.pty()});
    QSignalSpy changed(ResultModel::instance(),
                       qOverload<int, int>(&ResultModel::signal_autoSyncModelData_Changed));
    main->initControllers();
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
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const ProgramInfo card = ControlDataModel::instance()->firewareModel.programs().first();
            return card.version(CommonType::FPGA).size() > 0 && card.version(CommonType::MCU).size() > 0;
        },
        5000));
    const ProgramInfo card = ControlDataModel::instance()->firewareModel.programs().first();
    EXPECT_EQ(card.version(CommonType::MCU), lowVersion);
    EXPECT_EQ(card.version(CommonType::IC3), lowVersion);
}

TEST(MainControllerTest, NoPortReportsCode14)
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

#endif

} // namespace
