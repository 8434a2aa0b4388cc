// The fault matrix: kestrel-cli against kestrel-sim with every fault the simulator can
// inject (the table is in faultrows.h). Each row checks the exit status, what the
// operator reads, that the run ends within the program's own limits, the board's state
// afterwards (its mode through the adapter control socket, the flash and the images it
// stored) and that nothing is left behind in the working, temporary, runtime and package
// folders. docs/faults.md is made from the same table: FaultMatrixDoc.IsCurrent fails
// while it differs, and with KESTREL_WRITE_FAULTS_MD=<path> writes it (scripts/faults-doc.sh).
#include "cli/faultrows.h"
#include "cli/toolrun.h"
#include "package/ziptestwriter.h"
#include "support/simcontrolclient.h"
#include "support/simprocess.h"
#include "support/testimages.h"
#include "support/testpaths.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace FaultMatrix {
// Test names show the row's name rather than its bytes.
void PrintTo(const Row &row, std::ostream *out)
{
    *out << row.name;
}
} // namespace FaultMatrix

namespace {

using FaultMatrix::Mode;
using FaultMatrix::Package;
using FaultMatrix::Row;

// One base name for the zip file, the top folder inside it and the package shown in the
// documentation.
const char kArchiveName[] = "KESTREL_M620_FAULTS";

// Both images come from TestImages with fixed arguments, so the package built by pack() and the
// bytes checked after a run compare equal.
QByteArray fpgaImage()
{
    return TestImages::versionedImage("F9.0.0", 5000, 11);
}

// The 1000-byte MCU program; Run expects the flash to hold it padded to 1024 bytes.
QByteArray mcuProgram()
{
    return TestImages::versionedImage("M9.0.0", 1000, 12);
}

// Renders a row's command for the documentation. Its placeholders become PORT, FILE, FOLDER and
// the archive's file name, where Run puts real paths; for example versions --port {port} becomes
// kestrel-cli versions --port PORT.
QString commandText(const Row &row)
{
    QStringList words{QStringLiteral("kestrel-cli")};
    for (const QString &word : row.command) {
        if (word == QLatin1String("{port}"))
            words << QStringLiteral("PORT");
        else if (word == QLatin1String("{file}"))
            words << QStringLiteral("FILE");
        else if (word == QLatin1String("{folder}"))
            words << QStringLiteral("FOLDER");
        else if (word == QLatin1String("{package}"))
            words << QStringLiteral("%1.zip").arg(kArchiveName);
        else
            words << word;
    }
    return words.join(' ');
}

// Builds the "Board afterwards" cell from the row's expected state: first the mode, then the
// image, flash or settings notes that fit the row's package and options. For example, a Normal row
// with an Mcu package and flashBytes 512 reads "firmware running; 512 of 1024 flash bytes
// written".
QString boardText(const Row &row)
{
    QString text = row.board == Mode::Normal ? QStringLiteral("firmware running")
                   : row.board == Mode::Bootloader
                       ? QStringLiteral("left in its bootloader, link closed")
                       : QStringLiteral("in its bootloader without a firmware, link closed");
    if (row.package == Package::Fpga || row.package == Package::FpgaVersioned)
        text += row.imageStored ? QStringLiteral("; image stored") : QStringLiteral("; no image stored");
    if (row.package == Package::Mcu || row.package == Package::McuOversized)
        text += row.flashBytes < 0 ? QStringLiteral("; flash not written")
                                   : QStringLiteral("; %1 of 1024 flash bytes written").arg(row.flashBytes);
    if (row.sim.contains(QStringLiteral("--flash-wrong-byte")))
        text += QStringLiteral(", one of them wrong");
    if (row.package == Package::FpgaTwice || row.package == Package::EmptyDescription)
        text += QStringLiteral("; nothing sent");
    // widthAfter > 0 means that Run reads the output back and expects that width.
    if (row.widthAfter > 0)
        text += QStringLiteral("; settings unchanged");
    return text;
}

// Whole seconds drop their decimal: 1500 ms gives "1.5 s" and 2000 ms gives "2 s".
QString seconds(int ms)
{
    QString text = QString::number(ms / 1000.0, 'f', 1);
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text + QStringLiteral(" s");
}

// Escapes pipes so that a cell's text cannot split a Markdown table column.
QString cell(QString text)
{
    return text.replace('|', QStringLiteral("\\|"));
}

// docs/faults.md as the table gives it.
QString faultsDocument()
{
    // The fixed text is followed by one Markdown row per table row, in the table's order; the
    // result must match docs/faults.md exactly.
    QString doc;
    doc += "# Faults the command line survives\n"
           "\n"
           "Each row is one `kestrel-cli` run against the chassis simulator `kestrel-sim` started with one\n"
           "injected fault. It shows the exit status, what the operator reads (a part of the message on\n"
           "stderr or stdout), the bound within which the run ends (the program's own time limits added\n"
           "up along the run's path; runs usually end well before it) and the board's state afterwards.\n"
           "No run leaves a file behind: no unpacked package in the temporary folder, nothing in the\n"
           "working or runtime folder. A board left in its bootloader gets no device-link frame: its link\n"
           "is closed.\n"
           "\n"
           "The exit statuses are those of `kestrel-cli --help`: 2 no usable port (missing, held by another\n"
           "program or no terminal; FILE and FOLDER name a regular file and a folder), 3 no answer to the\n"
           "handshake, 4 no or partial version answer, 5 unusable package (nothing sent), 6 upgrade failed,\n"
           "8 a self-check value is abnormal, 9 the chassis did not answer everything in time, 10 the card\n"
           "refused or holds other settings than were written, 12 written, not verified (a bootloader\n"
           "refused to read its part back), 13 a part restarted with another version than the package\n"
           "names for it, 14 a board is in its bootloader without a firmware (its link stays closed).\n"
           "\n"
           "This page is made from the table of the fault matrix test (`tests/cli/faultrows.h`), which\n"
           "runs every row; the test suite fails while this page differs from the table. After changing\n"
           "the table, write it again with `scripts/faults-doc.sh`.\n"
           "\n"
           "| Fault | Simulator option | Command | Exit | The operator reads | Ends within | Board "
           "afterwards |\n"
           "|---|---|---|---|---|---|---|\n";
    for (const Row &row : FaultMatrix::rows()) {
        QStringList simOptions;
        // Options that hold a space are quoted so the cell shows each of them as one argument.
        for (const QString &option : row.sim)
            simOptions << (option.contains(' ') ? QStringLiteral("\"%1\"").arg(option) : option);
        const QString simCell = simOptions.isEmpty() ? QStringLiteral("none")
                                                     : QStringLiteral("`%1`").arg(cell(simOptions.join(' ')));
        // Each arg call fills the lowest markers still left: the first call fills %1 to %3, the
        // status fills %4 and the last call fills %5 to %8.
        doc += QStringLiteral("| %1 | %2 | `%3` | %4 | `%5` | %6 (%7) | %8 |\n")
                   .arg(cell(row.fault), simCell, cell(commandText(row)))
                   .arg(row.status)
                   .arg(cell(QString::fromUtf8(row.message)), seconds(row.limitMs), cell(row.limitWhy),
                        cell(boardText(row)));
    }
    return doc;
}

TEST(FaultMatrixDoc, IsCurrent)
{
    // When KESTREL_WRITE_FAULTS_MD is set, the document is written there and the comparison is
    // skipped, so the test passes while it writes the file.
    const QString generated = faultsDocument();
    const QByteArray target = qgetenv("KESTREL_WRITE_FAULTS_MD");
    if (!target.isEmpty()) {
        QFile out(QFile::decodeName(target));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << target.constData();
        out.write(generated.toUtf8());
        return;
    }
    QFile committed((TestPaths::sourceDir() + QStringLiteral("/docs/faults.md")));
    ASSERT_TRUE(committed.open(QIODevice::ReadOnly))
        << "docs/faults.md is missing; run scripts/faults-doc.sh";
    // Comparing as std::string makes a failure print both texts in full.
    EXPECT_EQ(QString::fromUtf8(committed.readAll()).toStdString(), generated.toStdString())
        << "docs/faults.md differs from the fault table; run scripts/faults-doc.sh";
}

#if defined(KESTREL_HAS_CLI) && defined(KESTREL_HAS_SIM) && defined(KESTREL_HAS_PACK)

// Every option the simulator lists under "Faults:", and the two board faults listed among
// the board's options, has a row.
TEST(FaultMatrixCoverage, EveryFaultOptionHasARow)
{
    // Reads the simulator's own --help and takes the options listed between its Faults: and Other:
    // headings.
    QProcess sim;
    sim.start(TestPaths::sim(), {QStringLiteral("--help")});
    ASSERT_TRUE(sim.waitForFinished(10000));
    const QString help = QString::fromLocal8Bit(sim.readAllStandardOutput());
    const int from = help.indexOf(QLatin1String("\nFaults:\n"));
    const int to = help.indexOf(QLatin1String("\nOther:\n"), from);
    ASSERT_GT(from, 0);
    ASSERT_GT(to, from);
    QStringList faultOptions{QStringLiteral("--no-extended-erase"), QStringLiteral("--adapter-unprepared")};
    // Each match is a line indented by two spaces that starts with a long option; only the
    // option's name is captured.
    const QRegularExpression option(QStringLiteral("^  (--[a-z-]+)"), QRegularExpression::MultilineOption);
    for (auto it = option.globalMatch(help.mid(from, to - from)); it.hasNext();)
        faultOptions << it.next().captured(1);
    // At least 20 options must be found, so a changed help layout that matches nothing cannot pass
    // as full coverage.
    EXPECT_GE(faultOptions.size(), 20);
    QSet<QString> used;
    // Every word of every row's simulator arguments is collected, values included; only the
    // presence of each fault option is checked.
    for (const Row &row : FaultMatrix::rows()) {
        for (const QString &word : row.sim)
            used.insert(word);
    }
    for (const QString &name : faultOptions)
        EXPECT_TRUE(used.contains(name)) << name.toStdString() << " has no row in the fault matrix";
}

class FaultMatrixTest : public ::testing::TestWithParam<Row>
{
protected:
    // Each row gets its own folder that holds a config with the row's package settings and the
    // work, tmp, runtime, package and images folders checked after the run.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_socket = m_dir.filePath("adapter.sock");
        m_config = m_dir.filePath("Config.ini");
        QFile f(m_config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(CliTesting::simConfig(m_socket,
                                      "key=" + QByteArray(64, 'd') + "\n" + GetParam().packageSettings));
        f.close();
        for (const char *name : {"work", "tmp", "runtime", "package", "images"})
            ASSERT_TRUE(QDir().mkpath(m_dir.filePath(name)));
        // The runtime folder must be the user's own, or Qt will not use it.
        QFile::setPermissions(m_dir.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // XDG_RUNTIME_DIR is shared by the whole process, so its old value is saved here and
        // restored in TearDown for the tests that follow.
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.filePath("runtime")));
    }

    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_savedRuntime); }

    // Passes the work and tmp folders to runTool, and the final checks expect both to be empty.
    CliTesting::ToolRun cli(const QStringList &args, int timeoutMs)
    {
        return CliTesting::runTool(TestPaths::cli(), args, m_config, m_dir.filePath("data"), timeoutMs,
                                   m_dir.filePath("work"), m_dir.filePath("tmp"));
    }

    // The package archive, made by kestrel-pack outside the folders that are checked; one
    // that kestrel-pack refuses to make is written as it might come from elsewhere.
    QString pack(Package package)
    {
        const QString archive =
            QDir(m_dir.filePath("package")).filePath(QStringLiteral("%1.zip").arg(kArchiveName));
        const QByteArray data = QByteArray(kArchiveName) + "/DATA_M620/";
        const QByteArray fileInfo = "<FileInfo><FileName>%1</FileName><CommandConfig><Data>01-02-03-04</Data>"
                                    "</CommandConfig></FileInfo>";
        // Two FPGA entries in one description, written by hand because kestrel-pack refuses to
        // make such a package.
        if (package == Package::FpgaTwice) {
            EXPECT_TRUE(ziptest::writeZip(
                archive, {ziptest::file((data + "Config.xml").constData(),
                                        "<Config>" + QByteArray(fileInfo).replace("%1", "FPGA_A.dat") +
                                            QByteArray(fileInfo).replace("%1", "FPGA_B.dat") + "</Config>"),
                          ziptest::file((data + "FPGA_A.dat").constData(), fpgaImage()),
                          ziptest::file((data + "FPGA_B.dat").constData(), fpgaImage())}));
            return archive;
        }
        // An empty Config.xml next to a valid image.
        if (package == Package::EmptyDescription) {
            EXPECT_TRUE(
                ziptest::writeZip(archive, {ziptest::file((data + "Config.xml").constData(), ""),
                                            ziptest::file((data + "FPGA_A.dat").constData(), fpgaImage())}));
            return archive;
        }
        // Every other package goes through kestrel-pack from a raw image; raw.bin lies in the test
        // folder itself, outside the folders checked afterwards.
        const QString raw = m_dir.filePath("raw.bin");
        QFile f(raw);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        const bool fpga = package == Package::Fpga || package == Package::FpgaVersioned;
        if (package == Package::McuOversized) {
            // The header claims the 1000 bytes of the usual program; 512 KiB more follow.
            QByteArray image = TestImages::mcuImage(mcuProgram() + QByteArray(0x80000, char(0x5A)));
            // e8030000 is 1000 as a little-endian 32-bit number, so the size field states far less
            // than the data that follows.
            image.replace(0, 4, QByteArray::fromHex("e8030000"));
            f.write(image);
        } else {
            f.write(fpga ? fpgaImage() : TestImages::mcuImage(mcuProgram()));
        }
        f.close();
        const QString image = fpga ? QStringLiteral("FPGA_A.dat") : QStringLiteral("MCU_A.dat");
        // --image names the archive entry, the raw file and the 01-02-03-04 command data, the same
        // data the hand-written packages carry.
        QStringList args{"--out",     m_dir.filePath("package"),
                         "--zip",     kArchiveName,
                         "--version", "PKG-FAULTS",
                         "--config",  m_config,
                         "--image",   QStringLiteral("%1=%2:01-02-03-04").arg(image, raw)};
        // The version the image's marker gives the board once installed.
        if (package == Package::FpgaVersioned)
            args << "--image-version"
                 << "FPGA_A.dat=F9.0.0";
        // kestrel-pack gets its own data folder, packdata, so its files stay out of the data
        // folder checked after the run.
        const CliTesting::ToolRun r =
            CliTesting::runTool(TestPaths::pack(), args, m_config, m_dir.filePath("packdata"), 30000);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        return QDir(m_dir.filePath("package")).filePath(QStringLiteral("%1.zip").arg(kArchiveName));
    }

    // Lists what lies below the folder; a folder left clean gives an empty list.
    QStringList entries(const QString &folder) { return CliTesting::entriesBelow(m_dir.filePath(folder)); }

    QTemporaryDir m_dir;
    QString m_socket;
    QString m_config;
    QByteArray m_savedRuntime;
};

TEST_P(FaultMatrixTest, Run)
{
    const Row &row = GetParam();
    const QString flash = m_dir.filePath("flash.bin");
    // Flash and stored images are dumped into the test folder so the board's state can be checked
    // after the run; the control socket is the one Config.ini names.
    SimProcess sim(row.sim + QStringList{"--control", m_socket, "--dump-flash", flash, "--dump-images",
                                         m_dir.filePath("images")});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    // The package is built before the clock starts, so the time spent packing does not count
    // against the bound.
    const QString package = row.package == Package::None ? QString() : pack(row.package);
    // A file and a folder that a row may name as its port: neither may change.
    const QString notAPort = m_dir.filePath("notaport.txt");
    const QByteArray notAPortBytes("kept as it is\n");
    QFile notAPortFile(notAPort);
    ASSERT_TRUE(notAPortFile.open(QIODevice::WriteOnly));
    notAPortFile.write(notAPortBytes);
    notAPortFile.close();
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath("folder")));
    QStringList args;
    for (const QString &word : row.command)
        args << (word == QLatin1String("{port}")      ? sim.pty()
                 : word == QLatin1String("{package}") ? package
                 : word == QLatin1String("{file}")    ? notAPort
                 : word == QLatin1String("{folder}")  ? m_dir.filePath("folder")
                                                      : word);

    // A hang check, not a speed target: the bound with a generous margin for a loaded machine.
    const int bound = row.limitMs + row.limitMs / 4 + 10000;
    QElapsedTimer clock;
    clock.start();
    const CliTesting::ToolRun r = cli(args, bound + 30000);
    const qint64 elapsed = clock.elapsed();
    // Status -1 from runTool means that the run did not end normally within its timeout, so the
    // checks after it would mean nothing.
    ASSERT_NE(r.status, -1) << "no end within " << bound + 30000 << " ms, or a crash\n"
                            << r.err.toStdString();
    EXPECT_EQ(r.status, row.status) << r.err.toStdString() << r.out.toStdString();
    EXPECT_TRUE((r.err + r.out).contains(QString::fromUtf8(row.message)))
        << "expected \"" << row.message << "\"\n"
        << r.err.toStdString() << r.out.toStdString();
    // A failed run names its step and the program log; a verdict of abnormal is no failure of the run.
    if (row.status != 0 && row.status != 8) {
        EXPECT_TRUE(r.err.contains("(step: ") && r.err.contains("program log: ")) << r.err.toStdString();
    }
    // elapsed covers the whole run of the child process, its start-up included.
    EXPECT_LE(elapsed, bound) << "the program's bound is " << row.limitMs << " ms (" << row.limitWhy << ")";

    // The board, as the simulator holds it.
    SimTesting::ControlClient control(m_socket);
    // The control client talks to the simulator directly, so the board's mode is read without
    // kestrel-cli.
    ASSERT_TRUE(control.connected());
    // A board without a firmware was restarted into it all the same: the pins say so, its
    // log says what it runs.
    EXPECT_TRUE(control.modeAfter(SimAdapterProtocol::modeRequest(),
                                  row.board == Mode::Bootloader ? SimAdapterProtocol::BoardMode::Bootloader
                                                                : SimAdapterProtocol::BoardMode::Normal));
    if (row.board == Mode::NoFirmware) {
        EXPECT_TRUE(sim.log().contains("the firmware does not start, the board stays in its bootloader"))
            << sim.log().toStdString();
    }
    // A negative flashBytes means the flash must never have been written, so no dump file may
    // exist.
    if (row.flashBytes < 0) {
        EXPECT_FALSE(QFile::exists(flash));
    } else {
        QFile written(flash);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // Written in 256-byte chunks, the last padded with 0xFF.
        QByteArray padded = mcuProgram() + QByteArray(24, char(0xFF));
        // A flash that keeps a wrong byte ("ADDR=VALUE") has it where it was told to.
        const int wrongByte = row.sim.indexOf(QStringLiteral("--flash-wrong-byte"));
        if (wrongByte >= 0) {
            const QStringList where = row.sim.value(wrongByte + 1).split(QLatin1Char('='));
            padded[int(where.value(0).toUInt(nullptr, 16) - 0x08000000u)] =
                char(where.value(1).toUInt(nullptr, 16));
        }
        // flashBytes counts the leading bytes written: 1024 for a full write, fewer when the write
        // stopped early.
        EXPECT_EQ(written.readAll(), padded.left(row.flashBytes));
    }
    if (row.imageStored) {
        // The stored image must be exactly one file, target1-index0.bin, holding the FPGA image's
        // bytes.
        EXPECT_EQ(entries("images"), QStringList{"target1-index0.bin"});
        QFile image(QDir(m_dir.filePath("images")).filePath("target1-index0.bin"));
        ASSERT_TRUE(image.open(QIODevice::ReadOnly));
        EXPECT_EQ(image.readAll(), fpgaImage());
    } else {
        EXPECT_EQ(entries("images"), QStringList());
    }
    if (row.widthAfter > 0) {
        // Reads the output back through kestrel-cli; widthAfter is the width that must have
        // stayed.
        const CliTesting::ToolRun read = cli({"output", "get", "--port", sim.pty(), "--json"}, 30000);
        EXPECT_EQ(read.status, 0) << read.err.toStdString();
        EXPECT_EQ(QJsonDocument::fromJson(read.out.toUtf8()).object().value("hActive").toInt(),
                  row.widthAfter);
    }

    // The file and the folder that a row may pass as its port must be untouched.
    ASSERT_TRUE(notAPortFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(notAPortFile.readAll(), notAPortBytes);
    EXPECT_EQ(QDir(m_dir.filePath("folder")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList());

    // Nothing left behind: no unpacked package, no stray file, nothing beside the archive.
    EXPECT_EQ(entries("work"), QStringList());
    EXPECT_EQ(entries("tmp"), QStringList());
    EXPECT_EQ(entries("runtime"), QStringList());
    if (row.package != Package::None) {
        EXPECT_EQ(entries("package"), QStringList{QStringLiteral("%1.zip").arg(kArchiveName)});
    }
    // The data folder may hold only the log folder's path: each entry must be one of its parent
    // folders or lie below it.
    for (const QString &file : entries("data"))
        EXPECT_TRUE(QStringLiteral("Kelvanto/Kestrel/log").startsWith(file) ||
                    file.startsWith(QLatin1String("Kelvanto/Kestrel/log/")))
            << file.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrixTest, ::testing::ValuesIn(FaultMatrix::rows()),
                         [](const ::testing::TestParamInfo<Row> &info) {
                             return std::string(info.param.name);
                         });

#endif

} // namespace
