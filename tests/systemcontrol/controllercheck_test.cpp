// The equipment self-check against the chassis simulator.
#include "cli/chassisconnect.h"
#include "datamodel/controldatamodel.h"
#include "datamodel/selfcheckjudge.h"
#include "support/simprocess.h"
#include "support/testpaths.h"
#include "systemcomm/serialportcontroller.h"
#include "systemcontrol/controllercheck.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

#ifdef KESTREL_HAS_SIM

class SelfCheckRunTest : public ::testing::Test
{
protected:
    // Options add to --verbose so the simulator's log records each request, which the first test
    // parses. The firmware model is reduced to one output unit at slot 0 on the simulator's port,
    // and earlier results are cleared so that run() sees only this check.
    void start(const QStringList &options = {})
    {
        m_sim = std::make_unique<SimProcess>(QStringList{"--verbose"} + options);
        ASSERT_TRUE(m_sim->started());
        m_link = std::make_shared<SerialportController>();
        m_link->setPortName(m_sim->pty().toStdString());
        ASSERT_TRUE(m_link->switchMode(0, true));
        ASSERT_TRUE(ChassisConnect::waitFor([this] { return m_link->handshakeOk(); }, 3000));
        ProgramInfo unit = FirewareModel::defaultOutputUnit();
        unit.setPortName(m_sim->pty());
        unit.setSlot(0);
        ControlDataModel::instance()->firewareModel.setPrograms({unit});
        SelfCheckModel::clear(ControlDataModel::instance()->selfCheckModel.programResults);
    }

    // Starts the check on the simulator's port and waits up to 5000 for it to finish. The wait's
    // result is ignored, so a timeout shows up as a null record or as failed field checks.
    const ComponentInfo *run(ControllerCheck &check)
    {
        check.writeDeviceInfo(ControllerCheck::CodeStart, m_sim->pty());
        ChassisConnect::waitFor([&check] { return !check.running(); }, 5000);
        const QList<ComponentInfo *> &results = ControlDataModel::instance()->selfCheckModel.programResults;
        return results.isEmpty() ? nullptr : results.first();
    }

    std::unique_ptr<SimProcess> m_sim;
    std::shared_ptr<SerialportController> m_link;
};

TEST_F(SelfCheckRunTest, SixQueriesInOrderAndAHealthyRecord)
{
    start();
    ControllerCheck check({{m_sim->pty(), m_link}});
    const ComponentInfo *c = run(check);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(check.running());

    QStringList subCodes;
    // Captures the sub-code byte of each read request in the log, in the order sent, so the
    // expected list pins both the six queries and their sequence.
    const QRegularExpression line(QStringLiteral("request 1 read 00 ([0-9a-f]{2}) 00"));
    for (auto it = line.globalMatch(m_sim->log()); it.hasNext();)
        subCodes << it.next().captured(1);
    EXPECT_EQ(subCodes, (QStringList{"0c", "0b", "01", "05", "03", "0a"}));

    EXPECT_EQ(c->cardType, 13);
    EXPECT_EQ(c->cardAddress, 0);
    EXPECT_EQ(c->supplyVoltage, 12);
    EXPECT_EQ(c->icStates, "1,1,1,1,1,1,1");
    EXPECT_EQ(c->mcuCodeTime, "2026/11/2 10:20:30");
    EXPECT_FALSE(c->fpgaCodeTime.isEmpty());
    // A healthy record judged with "C" gives 8 rows, each of them normal.
    const QList<SelfCheckJudge::Row> rows = SelfCheckJudge::rows(*c, "C");
    EXPECT_EQ(rows.size(), 8);
    EXPECT_TRUE(SelfCheckJudge::allNormal(rows));
}

TEST_F(SelfCheckRunTest, FaultyValuesAreJudgedAbnormal)
{
    // The simulator's fault options make it answer with bad voltage, IC and DDR values; the judge
    // must flag exactly those three fields, in row order.
    start({"--selfcheck", "voltage=16,ics=0x5f,ddr=0"});
    ControllerCheck check({{m_sim->pty(), m_link}});
    const ComponentInfo *c = run(check);
    ASSERT_NE(c, nullptr);
    QStringList abnormal;
    for (const SelfCheckJudge::Row &row : SelfCheckJudge::rows(*c, "C")) {
        if (!row.normal)
            abnormal << row.field;
    }
    EXPECT_EQ(abnormal, (QStringList{"supplyVoltage", "icStates", "ddrState"}));
}

TEST_F(SelfCheckRunTest, NothingToCheckStartsNothing)
{
    start();
    // Only a capture card is listed, so nothing is to be checked: start leaves running() false and
    // the log holds no read request.
    ProgramInfo capture = FirewareModel::defaultCaptureCard();
    capture.setPortName(m_sim->pty());
    ControlDataModel::instance()->firewareModel.setPrograms({capture});
    ControllerCheck check({{m_sim->pty(), m_link}});
    check.writeDeviceInfo(ControllerCheck::CodeStart, m_sim->pty());
    EXPECT_FALSE(check.running());
    EXPECT_FALSE(m_sim->log().contains("request 1 read"));
}

#endif

} // namespace
