// Bootloader write and read-back speed: a 256 KiB program written into the simulated
// board's flash by the upgrade controller and read back for the compare, side by side with
// Debian's stm32flash writing the same program into a fresh simulated board, without and
// with its own verification (-v). The simulator paces both directions at 115200 baud 8N1.
//
// Figures (counters):
//   ours_write_s         the controller's write phase: first Write Memory to the last
//                        acknowledged chunk (measured between the progress reports of the
//                        first and the last chunk, scaled by chunks / (chunks - 1))
//   ours_verify_s        the read-back: from the last written chunk to the last chunk
//                        read back and compared
//   ours_write_verify_s  the two together
//   verify_share         ours_verify_s / ours_write_verify_s
//   stm32flash_s         stm32flash's whole run (-e 0 -w, no erase: the flash starts
//                        erased), including its own synchronisation and Get commands
//   stm32flash_v_s       the same with -v: every chunk read back after it is written
//   ratio                ours_write_s / stm32flash_s; target at most 1
//   ratio_v              ours_write_verify_s / stm32flash_v_s; target at most 1
// Run: bin/bootloader_bench (needs stm32flash on PATH for the comparison)
#include "benchsimulator.h"
#include "cli/chassisconnect.h"
#include "datamodel/controldatamodel.h"
#include "filecipher/cryptrc2.h"
#include "systemcomm/serialportcontroller.h"
#include "systemcontrol/controllerfirewareupgrade.h"
#include "systemcontrol/resultmodel.h"
#include "systemcontrol/shared/replykind.h"
#include "systemcontrol/stm32bootloaderclient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int ProgramBytes = 256 * 1024;

QTemporaryDir *g_dir = nullptr;

QByteArray program()
{
    QByteArray bytes(ProgramBytes, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 29 + (i >> 10));
    return bytes;
}

int g_simCount = 0;

QString nextLink()
{
    return g_dir->filePath(QStringLiteral("chassis-%1").arg(++g_simCount));
}

struct OurTimes
{
    double write = -1;
    double verify = -1;
};

OurTimes oursWriteAndVerifySeconds()
{
    const QString socket = g_dir->filePath(QStringLiteral("adapter.sock"));
    const QString config = g_dir->filePath(QStringLiteral("Config.ini"));
    QFile file(config);
    file.open(QIODevice::WriteOnly);
    file.write(
        "[Device]\nportDescriptions=No Such Adapter\nports=\nadapter=sim:" + QFile::encodeName(socket) +
        "\n[Package]\nkey=" + QByteArray(CryptRc2::KeyBytes, '\x42').toHex() + "\n");
    file.close();
    qputenv("KESTREL_CONFIG", config.toUtf8());

    BenchSupport::Simulator sim(nextLink(), {"--pace", "--control", socket});
    if (sim.link().isEmpty())
        return {};
    auto link = std::make_shared<SerialportController>();
    link->setPortName(sim.link().toStdString());
    link->switchMode(modeOf(LinkMode::Linked), false);

    QByteArray image(256, '\0');
    for (int i = 0; i < 4; ++i)
        image[i] = char((ProgramBytes >> (8 * i)) & 0xFF);
    image += program();
    QByteArray sealed;
    CryptRc2::encrypt(image, QByteArray(CryptRc2::KeyBytes, '\x42'), sealed);
    const QString path = g_dir->filePath(QStringLiteral("MCU_A.dat"));
    QFile dat(path);
    dat.open(QIODevice::WriteOnly);
    dat.write(sealed);
    dat.close();

    UpgradeFileItem item;
    item.portName = sim.link();
    item.filePath = path;
    item.cardType = 13;
    item.partType = CommonType::MCU;
    ControlDataModel::instance()->upgradePlan.files = {item};

    using Clock = std::chrono::steady_clock;
    // One report per chunk written, then one per chunk read back; the worker appends,
    // this thread reads only after the controller (and with it the worker) is gone.
    std::vector<Clock::time_point> reports;
    bool done = false, ok = false;
    // Direct: the times are taken on the worker as each chunk is acknowledged.
    const auto progress = QObject::connect(
        ResultModel::instance(), &ResultModel::signal_Processing_Changed, ResultModel::instance(),
        [&](ST_UpgradeProcessData) { reports.push_back(Clock::now()); }, Qt::DirectConnection);
    const auto result = QObject::connect(ResultModel::instance(), &ResultModel::signal_ResultModel_Changed,
                                         [&](bool success, ST_ResultData r) {
                                             if (r.resultType == ResultCode::UpgradeFinished) {
                                                 done = true;
                                                 ok = success;
                                             }
                                         });
    {
        ControllerFirewareUpgrade controller({{sim.link(), link}});
        controller.writeDeviceInfo(0, QString());
        ChassisConnect::waitFor([&done] { return done; }, 600000);
    }
    QObject::disconnect(progress);
    QObject::disconnect(result);
    const int chunks = Stm32BootloaderClient::chunkCount(ProgramBytes);
    OurTimes times;
    if (!ok || int(reports.size()) != 2 * chunks)
        return times;
    const auto seconds = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    };
    times.write = seconds(reports.front(), reports.at(chunks - 1)) * chunks / (chunks - 1);
    times.verify = seconds(reports.at(chunks - 1), reports.back());
    return times;
}

double stm32flashSeconds(bool verify)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("stm32flash"));
    if (tool.isEmpty())
        return -1;
    const QString file = g_dir->filePath(QStringLiteral("program.bin"));
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(program());
    out.close();

    // stm32flash is told not to erase (-e 0), so its board starts with an erased flash.
    BenchSupport::Simulator sim(nextLink(), {"--pace", "--boot", "--flash-erased"});
    if (sim.link().isEmpty())
        return -1;
    QProcess flash;
    QElapsedTimer clock;
    clock.start();
    QStringList args{"-m", "8n1", "-b", "115200", "-e", "0", "-w", file};
    if (verify)
        args << "-v";
    flash.start(tool, args + QStringList{"-S", "0x08000000", sim.link()});
    if (!flash.waitForFinished(600000) || flash.exitCode() != 0)
        return -1;
    return clock.elapsed() / 1000.0;
}

void BM_BootloaderWrite(benchmark::State &state)
{
    OurTimes ours;
    double theirs = -1, theirsVerified = -1;
    for (auto _ : state) {
        ours = oursWriteAndVerifySeconds();
        theirs = stm32flashSeconds(false);
        theirsVerified = stm32flashSeconds(true);
        state.SetIterationTime(ours.write > 0 ? ours.write + ours.verify : 0);
    }
    if (ours.write <= 0 || ours.verify <= 0) {
        state.SkipWithError("the controller's write and read-back did not succeed");
        return;
    }
    const double both = ours.write + ours.verify;
    state.counters["ours_write_s"] = ours.write;
    state.counters["ours_verify_s"] = ours.verify;
    state.counters["ours_write_verify_s"] = both;
    state.counters["verify_share"] = ours.verify / both;
    state.counters["stm32flash_s"] = theirs;
    state.counters["stm32flash_v_s"] = theirsVerified;
    if (theirs > 0)
        state.counters["ratio"] = ours.write / theirs;
    if (theirsVerified > 0)
        state.counters["ratio_v"] = both / theirsVerified;
}
BENCHMARK(BM_BootloaderWrite)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    qInstallMessageHandler(BenchSupport::quiet);
    Stm32BootloaderClient::setSummaryStream(stderr);
    QTemporaryDir dir;
    g_dir = &dir;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
