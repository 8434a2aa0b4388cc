// kestrel-cli's output, timing, self-check and probe commands against the simulator.
#include "cli/toolrun.h"
#include "support/simprocess.h"
#include "support/testpaths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#if defined(KESTREL_HAS_CLI) && defined(KESTREL_HAS_SIM)

namespace {

class CliCommandTest : public ::testing::Test
{
protected:
    // Each test writes a Config.ini that points the tool at the adapter socket in its own
    // temporary folder; a simulator started with --control m_socket shares that socket with the
    // tool.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_socket = m_dir.filePath("adapter.sock");
        m_config = m_dir.filePath("Config.ini");
        QFile f(m_config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(CliTesting::simConfig(m_socket));
    }

    // Runs kestrel-cli with this test's config and with a data folder under the temporary folder,
    // so the user's own settings and logs are not touched.
    CliTesting::ToolRun cli(const QStringList &args)
    {
        return CliTesting::runTool(TestPaths::cli(), args, m_config, m_dir.filePath("data"));
    }

    // Parses stdout as a JSON object; output that is not an object gives an empty object, so the
    // values read as 0 or empty and the expectation fails instead of crashing.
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
    // --json makes the reply readable by json(); the written width must appear in it straight
    // away.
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
    // hTotal must equal the active width plus front porch, sync and back porch, so the whole
    // read-back line timing is checked, not only its width.
    EXPECT_EQ(got.value("hTotal").toInt(), got.value("hActive").toInt() + got.value("hFrontPorch").toInt() +
                                               got.value("hSync").toInt() + got.value("hBackPorch").toInt());

    // After the reset the card reads back a width of 1920, which shows that the earlier set
    // reached it.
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
    // Each case pairs a request the tool must refuse with status 1 with a fragment of the expected
    // stderr.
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
        // The port arguments come first and each case's options follow, so every case targets the
        // same simulator.
        const CliTesting::ToolRun r = cli(QStringList{"output", "set", "--port", sim.pty()} + c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    // Nothing reached the card.
    const CliTesting::ToolRun r = cli({"output", "get", "--port", sim.pty(), "--json"});
    // 1920 is the width a fresh simulator reports, so any case that had written would show here.
    EXPECT_EQ(json(r).value("hActive").toInt(), 1920);
}

TEST_F(CliCommandTest, TimingNeedsNoChassis)
{
    // timing takes no --port and no simulator; it computes a timing from the width, the height and
    // the rate alone.
    CliTesting::ToolRun r = cli({"timing", "1920", "1080", "60", "--json"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // 148500000 equals 2200 total columns times 1125 total lines times 60 frames, the totals used
    // for 1920*1080 elsewhere in this file.
    EXPECT_EQ(json(r).value("pixelClockHz").toDouble(), 148500000.0);
    EXPECT_EQ(json(r).value("hBackPorch").toInt(), 148);
    r = cli({"timing", "1920", "1080", "60", "--standard", "2"});
    EXPECT_EQ(r.status, 0);
    r = cli({"timing", "640", "480", "60", "--standard", "2"}); // not an SDI format
    // A refused format gives 10, unlike the argument that is not a number below, which gives 1.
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
        // Both runs print the supplyVoltage row; ABNORMAL must appear only in the run expected to
        // exit 8.
        EXPECT_TRUE(r.out.contains("supplyVoltage")) << r.out.toStdString();
        EXPECT_EQ(r.out.contains("ABNORMAL"), c.status == 8);
    }
}

// One sub-query left unanswered: the run is incomplete, exit 9, and the missing one is
// named (the run still ends with the last sub-query's answer).
TEST_F(CliCommandTest, SelfCheckWithAnUnansweredSubQueryNamesIt)
{
    // --selfcheck-silent 11 leaves sub-query 11 unanswered, and the tool names it as board
    // temperature (11).
    SimProcess sim({"--selfcheck-silent", "11"});
    ASSERT_TRUE(sim.started());
    CliTesting::ToolRun r = cli({"selfcheck", "--port", sim.pty()});
    EXPECT_EQ(r.status, 9) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("board temperature (11)")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("1 of the 6 sub-queries")) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("temperature ")) << r.out.toStdString(); // no row for it
    EXPECT_TRUE(r.out.contains("supplyVoltage"));

    r = cli({"selfcheck", "--port", sim.pty(), "--json"});
    EXPECT_EQ(r.status, 9);
    const QJsonObject report = json(r);
    // toBool(true) turns a missing complete key into true, so the check passes only when the
    // report states false.
    EXPECT_FALSE(report.value("complete").toBool(true));
    EXPECT_EQ(report.value("missing").toArray(), QJsonArray{"board temperature (11)"});
    EXPECT_EQ(report.value("error").toObject().value("code").toInt(), 9);
    // The error object repeats the exit code and names answers as the step that failed.
    EXPECT_EQ(report.value("error").toObject().value("step").toString(), "answers");
}

// The card stores another split mode than the one written: the read-back differs, so the
// set fails with 10 and shows both values.
TEST_F(CliCommandTest, OutputSetComparesTheReadBackWithWhatWasWritten)
{
    // --misstore-split 2 makes the simulator keep another split mode than the one written, so a
    // written 1x2 reads back as 4x1.
    SimProcess sim({"--misstore-split", "2"});
    ASSERT_TRUE(sim.started());
    const QStringList set{"output", "set", "--port", sim.pty(), "--resolution", "3840*1080",
                          "--rate", "60",  "--mode", "2k",      "--split",      "1x2"};
    CliTesting::ToolRun r = cli(set);
    EXPECT_EQ(r.status, 10) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("splitMode: written 1x2, read 4x1")) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("split mode    4x1")) << r.out.toStdString();

    // The same request with --json reports the stored value, the list of mismatches and verify as
    // the failing step.
    r = cli(set + QStringList{"--json"});
    EXPECT_EQ(r.status, 10);
    const QJsonObject report = json(r);
    EXPECT_EQ(report.value("splitMode").toString(), "4x1");
    EXPECT_EQ(report.value("mismatches").toArray(), QJsonArray{"splitMode: written 1x2, read 4x1"});
    EXPECT_EQ(report.value("error").toObject().value("step").toString(), "verify");

    // Without the split mode in the request nothing differs.
    r = cli({"output", "set", "--port", sim.pty(), "--resolution", "1920*1080", "--rate", "60"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
}

// A read reply that never comes is missing, not a default: exit 9, naming it, and its
// field is not printed.
TEST_F(CliCommandTest, OutputGetNeedsEveryReply)
{
    // Replies: 1 the handshake, then timing, transfer set-up, area read, interface and, as
    // the 6th, the output mode, which is dropped.
    SimProcess sim({"--drop-every", "6"});
    ASSERT_TRUE(sim.started());
    const CliTesting::ToolRun r = cli({"output", "get", "--port", sim.pty(), "--json"});
    EXPECT_EQ(r.status, 9) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("did not answer the read of its output mode")) << r.err.toStdString();
    const QJsonObject report = json(r);
    // The dropped field is left out rather than filled with a default, while the fields whose
    // replies arrived are still reported.
    EXPECT_FALSE(report.contains("outputMode"));
    EXPECT_EQ(report.value("splitMode").toString(), "2x2");
    EXPECT_EQ(report.value("hActive").toInt(), 1920);
    EXPECT_EQ(report.value("error").toObject().value("step").toString(), "read");
}

TEST_F(CliCommandTest, MonitorOnceOnThisMachine)
{
    // Without --port, monitor --once samples only this machine, so no simulator is started.
    CliTesting::ToolRun r = cli({"monitor", "--once", "--json"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject sample = json(r);
    for (const char *key : {"cpuPercent", "gpuPercent", "memoryPercent", "diskPercent"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(sample.value(key).isDouble());
        EXPECT_GE(sample.value(key).toInt(), 0);
        EXPECT_LE(sample.value(key).toInt(), 100);
    }
    // The address must split into four dot-separated parts, as an IPv4 address does.
    EXPECT_EQ(sample.value("address").toString().split('.').size(), 4);
    EXPECT_TRUE(sample.value("captureInputs").toObject().value("online").isArray());
    EXPECT_TRUE(sample.value("dataPorts").isObject());
    EXPECT_EQ(sample.value("alarmSettings").toObject().value("disk").toObject().value("normal").toInt(), 70);
    // The memory total as free -m gives it.
    const QString free = QStandardPaths::findExecutable("free");
    // When free is not installed the memory check is skipped; otherwise the second column of its
    // Mem: line is the total in MiB.
    if (!free.isEmpty()) {
        QProcess p;
        p.start(free, {"-m"});
        ASSERT_TRUE(p.waitForFinished(10000));
        // simplified() collapses runs of spaces, so after splitting on one space the total sits at
        // index 1.
        for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
            if (line.startsWith("Mem:")) {
                EXPECT_EQ(qint64(sample.value("memoryTotalMiB").toDouble()),
                          line.simplified().split(' ').value(1).toLongLong());
            }
        }
    }
}

TEST_F(CliCommandTest, MonitorWithAPortSendsBothReports)
{
    const QString dump = m_dir.filePath("reports");
    // --report-dump makes the simulator write the count and the last payload of each report type
    // to this JSON file.
    SimProcess sim({"--report-dump", dump});
    ASSERT_TRUE(sim.started());
    const CliTesting::ToolRun r = cli({"monitor", "--once", "--port", sim.pty(), "--json"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonArray reports = json(r).value("reports").toArray();
    ASSERT_EQ(reports.size(), 2);
    // The resource report comes first and the port report second, each named by its command word.
    EXPECT_EQ(reports.at(0).toObject().value("command").toString(), "0xe0000010");
    EXPECT_EQ(reports.at(1).toObject().value("command").toString(), "0xe0000300");
    EXPECT_TRUE(reports.at(0).toObject().value("sent").toBool());
    // 80 and 128 bytes; the disk group of the resource report is 01 46 5A at 48..50.
    const QString resource = reports.at(0).toObject().value("payload").toString();
    // Payloads are hex text with two characters per byte: 160 characters is 80 bytes, 256 is 128,
    // and byte 48 starts at character 96.
    EXPECT_EQ(resource.size(), 160);
    EXPECT_EQ(resource.mid(96, 6), "01465a");
    EXPECT_EQ(reports.at(1).toObject().value("payload").toString().size(), 256);
    // The simulator received what was said to be sent.
    QJsonObject received;
    // The dump may appear after the tool exits; while the file is missing or not yet a whole JSON
    // object the lambda returns false and is retried for up to 3000 ms.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QFile f(dump);
            if (!f.open(QIODevice::ReadOnly))
                return false;
            received = QJsonDocument::fromJson(f.readAll()).object();
            return received.value("portReports").toInt() == 1;
        },
        3000));
    EXPECT_EQ(received.value("resourceReports").toInt(), 1);
    EXPECT_EQ(received.value("lastResourceReport").toString(), resource);
    EXPECT_EQ(received.value("lastPortReport").toString(),
              reports.at(1).toObject().value("payload").toString());
}

TEST_F(CliCommandTest, EveryCommandHasItsHelp)
{
    // Each command's --help must exit 0 and open with a usage line that names the command.
    for (const char *command :
         {"ports", "versions", "upgrade", "selfcheck", "output", "timing", "monitor", "probe"}) {
        SCOPED_TRACE(command);
        const CliTesting::ToolRun r = cli({command, "--help"});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("Usage: kestrel-cli %1").arg(command)))
            << r.out.toStdString();
    }
    const CliTesting::ToolRun r = cli({"--help"});
    EXPECT_EQ(r.status, 0);
    // The general help must list the monitor synopsis with all of its options.
    EXPECT_TRUE(r.out.contains("monitor [--once] [--json] [--port P]"));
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
        // --selfcheck-short cuts one sub-code's answer after the given number of data bytes, so
        // every field beyond the cut goes unreported; with 10:4, both ddrState and fpgaCodeTime
        // are named.
        SimProcess sim({"--selfcheck-short", c.cut});
        ASSERT_TRUE(sim.started());
        const CliTesting::ToolRun r = cli({"selfcheck", "--port", sim.pty()});
        EXPECT_EQ(r.status, 9) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.missing)) << r.err.toStdString();
        // The field that was not reported is not shown, let alone called normal.
        EXPECT_FALSE(r.out.contains(c.absentRow)) << r.out.toStdString();
        // The rows that the other sub-queries answered are still printed.
        EXPECT_TRUE(r.out.contains("supplyVoltage")) << r.out.toStdString();
    }
}

TEST_F(CliCommandTest, ProbeIdentifiesAnAnswerThatArrivesOneBytePerRead)
{
    // --chunk 1 sends each answer one byte at a time with --chunk-gap between the bytes, so the
    // probe must put the answer together across many reads.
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
    // --boot starts the board in its bootloader; the probe must still name the card and report it
    // as unlinked and as not needing firmware.
    SimProcess sim({"--boot", "--boot-id", "capture", "--control", m_socket});
    ASSERT_TRUE(sim.started());
    const CliTesting::ToolRun r = cli({"probe", "--port", sim.pty(), "--json"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(json(r).value("board").toString(), "capture card");
    EXPECT_FALSE(json(r).value("linked").toBool());
    EXPECT_FALSE(json(r).value("needsFirmware").toBool());
}

// A board whose flash holds no whole program stays in its bootloader after the probe's
// restart: named with its card, status 14.
TEST_F(CliCommandTest, ProbeNamesABoardThatStaysInItsBootloader)
{
    // Unlike --boot, --flash-erased leaves the restart nothing to run, so the board stays in its
    // bootloader.
    SimProcess sim({"--flash-erased", "--boot-id", "capture", "--control", m_socket});
    ASSERT_TRUE(sim.started());
    const CliTesting::ToolRun r = cli({"probe", "--port", sim.pty(), "--json"});
    ASSERT_EQ(r.status, 14) << r.err.toStdString();
    EXPECT_EQ(json(r).value("board").toString(), "capture card");
    EXPECT_TRUE(json(r).value("needsFirmware").toBool());
    EXPECT_TRUE(json(r).value("verdict").toString().endsWith("MCU in bootloader \u2014 needs its firmware"))
        << r.out.toStdString();
}

} // namespace

#endif
