// kestrel-sim's answers to the self-check sub-queries (healthy defaults, values set on
// the command line, sub-codes left unanswered), and its record of the host reports.
#include "chassissimfixture.h"
#include "support/simcontrolclient.h"
#include "support/testpaths.h"

#include <QFile>

#ifdef KESTREL_HAS_SIM

namespace {

using namespace SimTesting;

// The answer data of each short sub-code: 00 <sub-code> 00 <value>.
struct SubCodeCase
{
    // The sub-code sent as the second payload byte of versionRequest.
    quint8 subCode;
    // Expected answer data as hex when the simulator runs without --selfcheck.
    const char *healthy;
    const char *faulty; // with kFaultyValues
};

// A single --selfcheck option sets all the values as comma-separated key=value pairs. Hex is
// accepted, as temperature=0x50 shows in sub-code 11's faulty answer 000b0050. voltage=16 appears
// as 0x10 under sub-code 12.
const QStringList kFaultyValues = {
    "--selfcheck",
    "voltage=16,temperature=0x50,spi=0,ics=0x5F,fpgatemp=99,ddr=0,fpgatime=2024/3/15 9:5:7:250"};

// Sub-code 10 is longer than the others. Its faulty answer decodes as fpgatemp 99 (0x63), ddr 0,
// then e807 03 0f 09 05 07 fa00 for 2024/3/15 9:5:7:250, with the year and the milliseconds
// little-endian.
const SubCodeCase kSubCodes[] = {
    {12, "000c000c", "000c0010"},
    {11, "000b002d", "000b0050"},
    {5, "00050001", "00050000"},
    {3, "0003007f", "0003005f"},
    // FPGA temperature, DDR state, u16 year, month, day, hour, minute, second, u16 ms.
    {10, "000a003c01ea070b020a141e0000", "000a006300e807030f090507fa00"},
};

class ChassisSimSelfCheckTest : public ChassisSimTest
{
protected:
    // Sends a Version read with payload 00, sub-code, 00, and takes what arrives within 3 s. The
    // caller checks that this is one reply.
    QList<Reply> ask(quint8 subCode)
    {
        send(versionRequest(subCode));
        return takeReplies(1, 3000);
    }
};

TEST_F(ChassisSimSelfCheckTest, SubCodesAnswerHealthyDefaultsAndConfiguredFaults)
{
    // Each pass starts its own simulator, once without and once with the faulty values.
    for (bool faulty : {false, true}) {
        ASSERT_TRUE(start(kNoStartLine + (faulty ? kFaultyValues : QStringList())));
        for (const SubCodeCase &c : kSubCodes) {
            const QList<Reply> replies = ask(c.subCode);
            ASSERT_EQ(replies.size(), 1) << "sub-code " << int(c.subCode) << " faulty " << faulty;
            EXPECT_EQ(replies.first().cmdCode, EmbCommand::Version);
            EXPECT_FALSE(replies.first().isWrite);
            EXPECT_EQ(replies.first().errCode, 0);
            EXPECT_EQ(replies.first().data.toHex(), QByteArray(faulty ? c.faulty : c.healthy))
                << "sub-code " << int(c.subCode) << " faulty " << faulty;
        }
        // stop() closes the slave, clears the stream and ends the process, so the next start can
        // reuse m_sim.
        stop();
    }
}

// --mcu-date is also turned into a binary time at data bytes 3..9. 2024-03-15 09:05:07 gives e807
// 03 0f 09 05 07: the year little-endian, then month, day, hour, minute and second. A date that
// does not parse gives seven zero bytes, but its text is still echoed.
TEST_F(ChassisSimSelfCheckTest, McuVersionAnswerCarriesTheBinaryBuildTime)
{
    const struct
    {
        QString date;
        const char *time; // data bytes 3..9
    } cases[] = {
        {"2024-03-15 09:05:07", "e807030f090507"},
        {"2026-11-02 10:20:30", "ea070b020a141e"},
        {"last spring", "00000000000000"},
        {"2024-13-15 09:05:07", "00000000000000"}, // no such month
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(start(kNoStartLine + QStringList{"--mcu-version", "V4.5.6", "--mcu-date", c.date}));
        const QList<Reply> replies = ask(1);
        ASSERT_EQ(replies.size(), 1) << qPrintable(c.date);
        const QByteArray &data = replies.first().data;
        // 68 bytes: a 3-byte header, 7 time bytes, the version in 16 bytes at offset 16, and the
        // date text in 30 bytes at offset 38 (38 + 30 = 68).
        ASSERT_EQ(data.size(), 68);
        EXPECT_EQ(data.left(3).toHex(), QByteArray("000100"));
        EXPECT_EQ(data.mid(3, 7).toHex(), QByteArray(c.time)) << qPrintable(c.date);
        EXPECT_EQ(zeroEnded(data.mid(16, 16)), QStringLiteral("V4.5.6"));
        EXPECT_EQ(zeroEnded(data.mid(38, 30)), c.date);
        stop();
    }
}

TEST_F(ChassisSimSelfCheckTest, SilencedSubCodesGetNoAnswer)
{
    // --selfcheck-silent may be repeated, once per sub-code to leave unanswered.
    ASSERT_TRUE(start(kNoStartLine + QStringList{"--selfcheck-silent", "10", "--selfcheck-silent", "3"}));
    send(versionRequest(10));
    send(versionRequest(3));
    send(versionRequest(4)); // no such sub-code
    // Answers keep their order: anything for the requests above would come first.
    const QList<Reply> replies = ask(12);
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(quint8(replies.first().data.at(1)), 12);
    // A further 100 ms wait confirms that nothing trails the answer.
    EXPECT_TRUE(takeReplies(1, 100).isEmpty());
}

TEST_F(ChassisSimSelfCheckTest, BadSelfCheckOptionsAreRefused)
{
    // Each bad option must make the simulator exit with code 2 before it opens a line. The cases
    // are: voltage=256 does not fit a byte, colour is no key, ics has no value, fpgatime lacks its
    // milliseconds, x is no sub-code, and the error codes 0 and 65536 are refused.
    const QStringList cases[] = {
        {"--selfcheck", "voltage=256"},
        {"--selfcheck", "colour=1"},
        {"--selfcheck", "ics"},
        {"--selfcheck", "fpgatime=2024/3/15 9:5:7"},
        {"--selfcheck-silent", "x"},
        {"--output-write-error", "0"},
        {"--output-write-error", "65536"},
    };
    for (const QStringList &arguments : cases) {
        // A separate process, because the fixture's start would wait for a PTY line that never
        // comes.
        QProcess sim;
        sim.start(TestPaths::sim(), arguments);
        ASSERT_TRUE(sim.waitForFinished(5000)) << qPrintable(arguments.join(' '));
        EXPECT_EQ(sim.exitCode(), 2) << qPrintable(arguments.join(' '));
    }
}

class ChassisSimReportsTest : public ChassisSimTest
{
protected:
    // Sends the reports, then a handshake: its answer shows the reports were taken in.
    void sendReports(const QList<QByteArray> &frames)
    {
        for (const QByteArray &frame : frames) {
            send(frame);
        }
        send(handshakeRequest());
        const QList<Reply> replies = takeReplies(1, 3000);
        ASSERT_EQ(replies.size(), 1);
        EXPECT_EQ(replies.first().cmdCode, EmbCommand::Handshake) << "reports are not answered";
    }

    QByteArray dumpFile()
    {
        QFile file(m_dir.filePath("reports.json"));
        // "<missing>" makes a missing file fail the comparison with a readable value.
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("<missing>");
    }
};

TEST_F(ChassisSimReportsTest, ReportsAreCountedAndTheLastOfEachIsKept)
{
    // The control socket lives in the temporary directory, which is removed with the fixture.
    const QString socketPath = m_dir.filePath("adapter.sock");
    ASSERT_TRUE(start(kNoStartLine +
                      QStringList{"--control", socketPath, "--report-dump", m_dir.filePath("reports.json")}));
    ControlClient control(socketPath);
    ASSERT_TRUE(control.connected());
    const QByteArray empty = "{\"resourceReports\": 0, \"portReports\": 0, \"lastResourceReport\": \"\", "
                             "\"lastPortReport\": \"\"}";
    // Before any report, both counts are 0 and both last reports are empty strings. The reply is
    // "OK ", the JSON and a newline.
    EXPECT_EQ(control.exchange(SimAdapterProtocol::reportsRequest()), "OK " + empty + "\n");

    // Two different resource reports are sent, so the expected last one shows which of them was
    // kept.
    QByteArray firstResource(80, char(0xFF));
    firstResource[3] = 10;
    QByteArray resource(80, char(0xFF));
    resource.replace(0, 4, QByteArray::fromHex("01465a2d"));
    QByteArray port(128, '\0');
    port.replace(64, 4, QByteArray::fromHex("04010b05"));
    sendReports({buildEmbFrame(true, EmbCommand::HostResourceReport, firstResource),
                 buildEmbFrame(true, EmbCommand::HostPortStateReport, port),
                 buildEmbFrame(true, EmbCommand::HostResourceReport, resource),
                 // Reports are writes; a read of their code is no report.
                 buildEmbFrame(false, EmbCommand::HostPortStateReport, QByteArray(128, '\x11'))});

    // Two resource writes and one port write are counted. The port read is not counted.
    const QByteArray expected = "{\"resourceReports\": 2, \"portReports\": 1, \"lastResourceReport\": \"" +
                                resource.toHex() + "\", \"lastPortReport\": \"" + port.toHex() + "\"}";
    const QByteArray reply = control.exchange(SimAdapterProtocol::reportsRequest());
    QByteArray json;
    ASSERT_TRUE(SimAdapterProtocol::parseReportsReply(reply, &json)) << reply.constData();
    EXPECT_EQ(json, expected);
    // While the simulator runs, the dump file already matches the control answer once reports have
    // arrived.
    EXPECT_EQ(dumpFile(), expected);
}

TEST_F(ChassisSimReportsTest, DumpIsWrittenOnExit)
{
    ASSERT_TRUE(start(kNoStartLine + QStringList{"--report-dump", m_dir.filePath("reports.json")}));
    sendReports({});
    // With no report taken in, no file exists until the simulator exits. stop() terminates it, and
    // the dump then holds zero counts.
    EXPECT_FALSE(QFile::exists(m_dir.filePath("reports.json")));
    stop();
    EXPECT_EQ(dumpFile(),
              QByteArray("{\"resourceReports\": 0, \"portReports\": 0, \"lastResourceReport\": \"\", "
                         "\"lastPortReport\": \"\"}"));
}

} // namespace

#endif // KESTREL_HAS_SIM
