// kestrel-cli against the chassis simulator.
#include "cli/toolrun.h"
#include "support/simprocess.h"
#include "support/testpaths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <gtest/gtest.h>

#if defined(KESTREL_HAS_CLI) && defined(KESTREL_HAS_SIM)

namespace {

using CliResult = CliTesting::ToolRun;

// Fixture whose temporary folder holds every configuration and the "data" folder of each run, so
// nothing is written outside it and all of it goes when the test ends; the counter keeps config
// file names apart within one test.
class KestrelCliTest : public ::testing::Test
{
protected:
    // A configuration that names only the given ports, so real adapters on the test
    // machine are never touched.
    QString writeConfig(const QString &ports)
    {
        // Numbering from m_configs gives each call its own file, e.g. Config-0.ini then
        // Config-1.ini, so a test that writes two configs never overwrites the one an earlier run
        // used.
        const QString path = m_dir.filePath(QStringLiteral("Config-%1.ini").arg(m_configs++));
        QFile f(path);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text));
        // With an empty argument the ports line is left empty, which the tests use either when the
        // port comes from --port or when no port should be found at all.
        QTextStream(&f) << "[OptLan]\nlanguage=en\n[TimeOut]\ntimeout=2000\n[Device]\n"
                        << "portDescriptions=No Such Adapter Description\nports=" << ports << "\n";
        return path;
    }

    // Every run gets the same data folder under m_dir; the config path is passed per call, so one
    // test can switch configs between runs.
    CliResult runCli(const QStringList &args, const QString &config)
    {
        return CliTesting::runTool(TestPaths::cli(), args, config,
                                   m_dir.filePath(QStringLiteral("data")), 30000);
    }

    QTemporaryDir m_dir;
    int m_configs = 0;
};

// Simulator arguments whose exact strings the tests then look for in the tool's output.
const QStringList simVersions = {"--mcu-version",  "V7.7.7", "--mcu-date",  "2026-07-07 07:07:07",
                                 "--fpga-version", "F1.2.3", "--fpga-date", "2025-01-02 03:04:05"};

TEST_F(KestrelCliTest, VersionsPrintsTheSimulatorsVersions)
{
    SimProcess sim(simVersions);
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    // The port is named with --port while the config lists none, so this checks the command-line
    // port alone.
    const CliResult r = runCli({"versions", "--port", sim.pty()}, writeConfig(QString()));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("OUTPUT_1xDP1.2_1xHDMI2.0_4xHDMI1.3")) << r.out.toStdString();
    for (const char *part : {"MCU", "FPGA", "IC1", "IC2", "IC3"})
        EXPECT_TRUE(r.out.contains(part)) << part;
    EXPECT_EQ(r.out.count("V7.7.7"), 4); // MCU and the three ICs share the first answer
    // The FPGA version is reported once, next to its own date checked below.
    EXPECT_EQ(r.out.count("F1.2.3"), 1);
    EXPECT_TRUE(r.out.contains("2025-01-02 03:04:05"));
}

// Two command-line runs on one port: the port is taken exclusively, so the second is told
// the port is busy instead of sharing a live link.
TEST_F(KestrelCliTest, TwoVersionsAtOnceOnePortIsBusy)
{
    // Byte by byte with pauses: the first run holds the port well past the second's retries.
    SimProcess sim(simVersions + QStringList{"--chunk", "1", "--chunk-gap", "40"});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    const QString config = writeConfig(QString());
    QProcess first;
    // The first run is started directly rather than through runCli because it must keep running
    // while the second one is made; its config and data folder are set by hand to match the ones
    // runCli uses.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KESTREL_CONFIG"), config);
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    first.setProcessEnvironment(env);
    // --wait lets the first run outlast the slowed, byte-by-byte simulator.
    first.start(TestPaths::cli(), {"versions", "--port", sim.pty(), "--wait", "30000"});
    ASSERT_TRUE(first.waitForStarted());
    // The first has the port by now; its handshake reply alone takes over a second.
    QThread::msleep(1000);
    // No --wait here, so the second run fails at once with status 2 instead of queueing.
    const CliResult second = runCli({"versions", "--port", sim.pty()}, config);
    EXPECT_EQ(second.status, 2) << second.err.toStdString();
    EXPECT_TRUE(second.err.contains(QStringLiteral("port busy"))) << second.err.toStdString();

    // QProcess waits in milliseconds; the first run must finish cleanly despite the refused second
    // run.
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_TRUE(QString::fromUtf8(first.readAllStandardOutput()).contains("V7.7.7"));
    // And the port is free again afterwards.
    const CliResult third = runCli({"versions", "--port", sim.pty(), "--wait", "30000"}, config);
    EXPECT_EQ(third.status, 0) << third.err.toStdString();
}

TEST_F(KestrelCliTest, VersionsAsJson)
{
    SimProcess sim(simVersions);
    ASSERT_TRUE(sim.started());
    // The port comes from the config this time, and the JSON must still name it at both the top
    // level and on the card.
    const CliResult r = runCli({"versions", "--json"}, writeConfig(sim.pty()));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
    EXPECT_EQ(doc.object().value("port").toString(), sim.pty());
    const QJsonArray cards = doc.object().value("cards").toArray();
    ASSERT_EQ(cards.size(), 1);
    const QJsonObject card = cards.at(0).toObject();
    EXPECT_EQ(card.value("type").toInt(), 13);
    EXPECT_EQ(card.value("tag").toString(), QStringLiteral("VK4800"));
    EXPECT_EQ(card.value("port").toString(), sim.pty());
    const QJsonArray parts = card.value("parts").toArray();
    // Five parts in a fixed order: MCU first, FPGA second, with the FPGA's own version and date.
    ASSERT_EQ(parts.size(), 5);
    EXPECT_EQ(parts.at(0).toObject().value("part").toString(), QStringLiteral("MCU"));
    EXPECT_EQ(parts.at(0).toObject().value("version").toString(), QStringLiteral("V7.7.7"));
    EXPECT_EQ(parts.at(1).toObject().value("version").toString(), QStringLiteral("F1.2.3"));
    EXPECT_EQ(parts.at(1).toObject().value("date").toString(), QStringLiteral("2025-01-02 03:04:05"));
}

TEST_F(KestrelCliTest, FailuresHaveTheirOwnStatusAndAMessage)
{
    struct Row
    {
        const char *name;
        QStringList args;
        int status;
        const char *message;
    };
    // Port-not-found failures exit with 2 and usage mistakes with 1; each row also names a text
    // its message must contain.
    const Row rows[] = {
        {"no port at all", {"versions"}, 2, "no chassis port found"},
        {"port that does not exist",
         {"versions", "--port", "/dev/kestrel-no-such-port"},
         2,
         "no chassis port found"},
        {"unknown command", {"frobnicate"}, 1, "unknown command"},
        {"bad wait", {"versions", "--wait", "soon"}, 1, "--wait"},
        {"no command", {}, 1, "Usage"},
    };
    const QString config = writeConfig(QString());
    for (const Row &row : rows) {
        // SCOPED_TRACE puts the row's name into any failure message from this iteration.
        SCOPED_TRACE(row.name);
        const CliResult r = runCli(row.args, config);
        EXPECT_EQ(r.status, row.status) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(row.message)) << r.err.toStdString();
    }
}

TEST_F(KestrelCliTest, EveryJsonFailurePrintsTheErrorObject)
{
    struct Row
    {
        const char *name;
        QStringList args;
        int status;
        const char *message;
    };
    // The log folder is a file, so the log cannot be set up: its complaint must not reach
    // standard output either.
    const QString blockedData = m_dir.filePath(QStringLiteral("blocked"));
    // A plain file at the path used as data folder, so the log folder cannot be created there.
    QFile blocker(blockedData);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Row rows[] = {
        {"port that does not exist",
         {"versions", "--json", "--port", "/dev/kestrel-no-such-port"},
         2,
         "no chassis port found"},
        {"package that cannot be read",
         {"upgrade", m_dir.filePath(QStringLiteral("no-such-package")), "--json", "--port",
          "/dev/kestrel-no-such-port"},
         5,
         "no-such-package"},
        {"self-check without a port", {"selfcheck", "--json", "--port", "/dev/kestrel-no-such-port"}, 2, "no chassis"},
        {"usage error", {"versions", "--json", "--wait", "soon"}, 1, "--wait"},
    };
    const QString config = writeConfig(QString());
    {
        // With the image key, so that the package itself is what is refused.
        QFile f(config);
        // Appends a [Package] key to the config; the enclosing block closes the file before any
        // run reads it.
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("[Package]\nkey=" + QByteArray(64, 'e') + "\n");
    }
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Uses the blocked data folder instead of runCli's, so every row runs without a working
        // log.
        const CliResult r = CliTesting::runTool(TestPaths::cli(), row.args, config, blockedData, 30000);
        EXPECT_EQ(r.status, row.status) << r.err.toStdString();
        QJsonParseError parse;
        const QJsonObject report = QJsonDocument::fromJson(r.out.toUtf8(), &parse).object();
        ASSERT_EQ(parse.error, QJsonParseError::NoError) << r.out.toStdString();
        // The default of true makes a missing "ok" fail the check, so an explicit false is
        // required.
        EXPECT_FALSE(report.value("ok").toBool(true));
        const QJsonObject error = report.value("error").toObject();
        EXPECT_EQ(error.value("code").toInt(), row.status);
        EXPECT_TRUE(error.value("message").toString().contains(row.message))
            << error.value("message").toString().toStdString();
        EXPECT_FALSE(error.value("step").toString().isEmpty());
        // The error object carries a "log" entry even though the log could not be set up.
        EXPECT_TRUE(error.contains("log"));
        EXPECT_FALSE(r.out.contains("Log init failed"));
    }
}

TEST_F(KestrelCliTest, SilentChassisIsReportedAsNoAnswer)
{
    // A simulator that never answers, so the handshake times out.
    SimProcess sim({"--silent"});
    ASSERT_TRUE(sim.started());
    const CliResult r = runCli({"versions", "--port", sim.pty()}, writeConfig(QString()));
    // No answer has its own status, 3, distinct from a port that is not found.
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(r.err.contains("did not answer the handshake")) << r.err.toStdString();
}

TEST_F(KestrelCliTest, PortsListsTheConfiguredPort)
{
    SimProcess sim;
    ASSERT_TRUE(sim.started());
    CliResult r = runCli({"ports"}, writeConfig(sim.pty()));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(sim.pty()));
    // The last path component, e.g. "/dev/pts/5" gives "5"; the listing must end with it.
    const QString number = sim.pty().section('/', -1);
    EXPECT_TRUE(r.out.trimmed().endsWith(number)) << r.out.toStdString();

    // The same command with no configured port fails with status 2.
    r = runCli({"ports"}, writeConfig(QString()));
    EXPECT_EQ(r.status, 2);
}

} // namespace

#endif
