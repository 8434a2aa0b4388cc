// kestrel-cli's output, timing, self-check and probe commands against the simulator.
#include "cli/toolrun.h"
#include "support/simprocess.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#if defined(KESTREL_CLI_PATH) && defined(KESTREL_SIM_PATH)

namespace {

class CliCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_socket = m_dir.filePath("adapter.sock");
        m_config = m_dir.filePath("Config.ini");
        QFile f(m_config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[OptLan]\nlanguage=en\n[TimeOut]\ntimeout=2000\n[Device]\nportDescriptions=No Such Adapter\n"
                "ports=\nadapter=sim:" +
                QFile::encodeName(m_socket) + "\n");
    }

    CliTesting::ToolRun cli(const QStringList &args)
    {
        return CliTesting::runTool(KESTREL_CLI_PATH, args, m_config, m_dir.filePath("data"));
    }

    QJsonObject json(const CliTesting::ToolRun &r)
    {
        return QJsonDocument::fromJson(r.out.toUtf8()).object();
    }

    QTemporaryDir m_dir;
    QString m_socket;
    QString m_config;
};

TEST_F(CliCommandTest, OutputSetThenGetReturnsWhatWasWritten)
{
    SimProcess sim;
    ASSERT_TRUE(sim.started());
    CliTesting::ToolRun r = cli({"output", "set", "--port", sim.pty(), "--resolution", "1280*720", "--rate",
                                 "50", "--mode", "4k", "--interface", "dp", "--json"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(json(r).value("hActive").toInt(), 1280);

    r = cli({"output", "get", "--port", sim.pty(), "--json"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject got = json(r);
    EXPECT_EQ(got.value("hActive").toInt(), 1280);
    EXPECT_EQ(got.value("vActive").toInt(), 720);
    EXPECT_EQ(got.value("frameRate").toDouble(), 50.0);
    EXPECT_EQ(got.value("interface").toString(), "DP");
    EXPECT_EQ(got.value("hTotal").toInt(), got.value("hActive").toInt() + got.value("hFrontPorch").toInt() +
                                               got.value("hSync").toInt() + got.value("hBackPorch").toInt());

    r = cli({"output", "reset", "--port", sim.pty()});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("factory reset done"));
    r = cli({"output", "get", "--port", sim.pty(), "--json"});
    EXPECT_EQ(json(r).value("hActive").toInt(), 1920);
}

TEST_F(CliCommandTest, OutputSetRefusesWhatTheCardCannotTake)
{
    SimProcess sim;
    ASSERT_TRUE(sim.started());
    const struct
    {
        QStringList args;
        const char *message;
    } cases[] = {
        {{"--resolution", "3840*2160", "--rate", "60", "--custom", "--mode", "2k", "--split", "1x2"},
         "outside the"},
        {{"--resolution", "1920*1080", "--rate", "60", "--custom", "--hfp", "88", "--hsync", "8", "--htotal",
          "2200", "--vfp", "4", "--vsync", "5", "--vtotal", "1125"},
         "outside their limits"},
        {{"--resolution", "1000*1000", "--rate", "60"}, "not offered"},
        {{"--resolution", "1920x1080", "--rate", "60"}, "WIDTH*HEIGHT"},
        {{"--resolution", "1920*1080", "--rate", "60", "--hfp", "1"}, "needs --custom"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        const CliTesting::ToolRun r = cli(QStringList{"output", "set", "--port", sim.pty()} + c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    // Nothing reached the card.
    const CliTesting::ToolRun r = cli({"output", "get", "--port", sim.pty(), "--json"});
    EXPECT_EQ(json(r).value("hActive").toInt(), 1920);
}

TEST_F(CliCommandTest, TimingNeedsNoChassis)
{
    CliTesting::ToolRun r = cli({"timing", "1920", "1080", "60", "--json"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(json(r).value("pixelClockHz").toDouble(), 148500000.0);
    EXPECT_EQ(json(r).value("hBackPorch").toInt(), 148);
    r = cli({"timing", "1920", "1080", "60", "--standard", "2"});
    EXPECT_EQ(r.status, 0);
    r = cli({"timing", "640", "480", "60", "--standard", "2"}); // not an SDI format
    EXPECT_EQ(r.status, 10);
    r = cli({"timing", "wide", "1080", "60"});
    EXPECT_EQ(r.status, 1);
}

TEST_F(CliCommandTest, SelfCheckVerdictsAndExitStatus)
{
    const struct
    {
        QStringList sim;
        int status;
    } cases[] = {{{}, 0}, {{"--selfcheck", "voltage=16"}, 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        SimProcess sim(c.sim);
        ASSERT_TRUE(sim.started());
        const CliTesting::ToolRun r = cli({"selfcheck", "--port", sim.pty()});
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("supplyVoltage")) << r.out.toStdString();
        EXPECT_EQ(r.out.contains("ABNORMAL"), c.status == 8);
    }
}

TEST_F(CliCommandTest, SelfCheckWithAnAnswerCutShortNamesTheFieldAndFails)
{
    const struct
    {
        const char *cut;     // sub-code:data bytes kept
        const char *missing; // the fields named
        const char *absentRow;
    } cases[] = {
        {"11:3", "did not report temperature (", "temperature"},
        {"1:9", "did not report mcuCodeTime (", "mcuCodeTime"},
        {"10:4", "did not report ddrState, fpgaCodeTime (", "ddrState"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cut);
        SimProcess sim({"--selfcheck-short", c.cut});
        ASSERT_TRUE(sim.started());
        const CliTesting::ToolRun r = cli({"selfcheck", "--port", sim.pty()});
        EXPECT_EQ(r.status, 9) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.missing)) << r.err.toStdString();
        // The field that was not reported is not shown, let alone called normal.
        EXPECT_FALSE(r.out.contains(c.absentRow)) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("supplyVoltage")) << r.out.toStdString();
    }
}

TEST_F(CliCommandTest, ProbeIdentifiesAnAnswerThatArrivesOneBytePerRead)
{
    SimProcess sim(
        {"--boot", "--boot-id", "capture", "--control", m_socket, "--chunk", "1", "--chunk-gap", "5"});
    ASSERT_TRUE(sim.started());
    const CliTesting::ToolRun r = cli({"probe", "--port", sim.pty(), "--json"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(json(r).value("board").toString(), "capture card") << r.out.toStdString();
    EXPECT_EQ(json(r).value("identification").toString(), "7933564546");
}

TEST_F(CliCommandTest, ProbeFindsABoardWaitingInItsBootloader)
{
    SimProcess sim({"--boot", "--boot-id", "capture", "--control", m_socket});
    ASSERT_TRUE(sim.started());
    const CliTesting::ToolRun r = cli({"probe", "--port", sim.pty(), "--json"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(json(r).value("board").toString(), "capture card");
    EXPECT_FALSE(json(r).value("linked").toBool());
}

} // namespace

#endif
