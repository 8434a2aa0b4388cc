// Upgrade throughput over the device link: one image written block by block into the
// chassis simulator, which paces both directions at the line rate (1048576 baud, 8N1).
//
// Figures (counters):
//   efficiency   payload rate of the block phase / the ideal with one block in flight,
//                i.e. the wire time of every block frame plus its acknowledgement;
//                target at least 0.95
//   cpu_percent  CPU time of this process (the program side) during the block phase, in
//                percent of one core; target under 10
//   payload_KiBps  image bytes per second in the block phase
//
// The block phase runs from the first progress report (just before block 0 leaves) to
// the report of 100 (just after the last acknowledgement). Run: bin/upgrade_bench
#include "benchsimulator.h"
#include "cli/chassisconnect.h"
#include "datamodel/controldatamodel.h"
#include "filecipher/cryptrc2.h"
#include "systemcomm/embcommands.h"
#include "systemcomm/embframe.h"
#include "systemcomm/serialportcontroller.h"
#include "systemcontrol/controllerfirewareupgrade.h"
#include "systemcontrol/resultmodel.h"
#include "systemcontrol/shared/replykind.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

constexpr int ImageBytes = 512 * 1024;
constexpr double LineBaud = 1048576.0;
constexpr double BitsPerByte = 10.0; // start, 8 data, stop
// The simulator's acknowledgement carries the 4-byte block number.
constexpr int AckDataBytes = 4;

QTemporaryDir *g_dir = nullptr;
QString g_portName;
QString g_socket;

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Wire time of every block frame and its acknowledgement, one after the other.
double idealBlockPhaseSeconds(int imageBytes)
{
    const int ackBytes =
        int(buildEmbFrame(true, EmbCommand::TransferBlock, QByteArray(AckDataBytes, '\0')).size());
    double bytes = 0;
    for (const ControllerFirewareUpgrade::Block &block :
         ControllerFirewareUpgrade::planBlocks(imageBytes, CommonType::FPGA)) {
        bytes += buildEmbFrame(true, EmbCommand::TransferBlock, QByteArray(4 + block.length, '\0')).size();
        bytes += ackBytes;
    }
    return bytes * BitsPerByte / LineBaud;
}

struct Phase
{
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    std::chrono::steady_clock::time_point wallStart, wallEnd;
    double cpuStart = 0, cpuEnd = 0;
};

void BM_UpgradeBlockPhase(benchmark::State &state)
{
    if (g_portName.isEmpty()) {
        state.SkipWithError("kestrel-sim did not start");
        return;
    }
    auto link = std::make_shared<SerialportController>();
    link->setPortName(g_portName.toStdString());
    if (!link->switchMode(modeOf(LinkMode::Linked), true)) {
        state.SkipWithError("the simulator's port did not open");
        return;
    }

    QByteArray image(ImageBytes, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 31 + (i >> 9));
    QByteArray sealed;
    CryptRc2::encrypt(image, QByteArray(CryptRc2::KeyBytes, '\x42'), sealed);
    const QString path = g_dir->filePath(QStringLiteral("FPGA_A.dat"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(sealed);
    file.close();

    UpgradeFileItem item;
    item.portName = g_portName;
    item.moduleCode = QStringLiteral("01020304");
    item.filePath = path;
    item.cardType = 13;
    item.partType = CommonType::FPGA;

    double efficiency = 0, cpuPercent = 0, rate = 0;
    for (auto _ : state) {
        ControlDataModel::instance()->upgradePlan.files = {item};
        Phase phase;
        bool done = false, ok = false;
        // Direct: the timestamps are taken on the worker, as the blocks go.
        const auto progress = QObject::connect(
            ResultModel::instance(), &ResultModel::signal_Processing_Changed, ResultModel::instance(),
            [&phase](ST_UpgradeProcessData p) {
                if (!phase.started.exchange(true)) {
                    phase.wallStart = std::chrono::steady_clock::now();
                    phase.cpuStart = processCpuSeconds();
                }
                if (p.percent >= 100 && !phase.finished.exchange(true)) {
                    phase.wallEnd = std::chrono::steady_clock::now();
                    phase.cpuEnd = processCpuSeconds();
                }
            },
            Qt::DirectConnection);
        const auto result =
            QObject::connect(ResultModel::instance(), &ResultModel::signal_ResultModel_Changed,
                             [&](bool success, ST_ResultData r) {
                                 if (r.resultType == ResultCode::UpgradeFinished) {
                                     done = true;
                                     ok = success;
                                 }
                             });
        {
            ControllerFirewareUpgrade controller({{g_portName, link}});
            controller.writeDeviceInfo(0, QString());
            ChassisConnect::waitFor([&done] { return done; }, 120000);
        }
        QObject::disconnect(progress);
        QObject::disconnect(result);
        if (!ok || !phase.finished) {
            state.SkipWithError("the upgrade did not succeed");
            return;
        }
        const double wall = std::chrono::duration<double>(phase.wallEnd - phase.wallStart).count();
        state.SetIterationTime(wall);
        efficiency = idealBlockPhaseSeconds(ImageBytes) / wall;
        cpuPercent = (phase.cpuEnd - phase.cpuStart) / wall * 100.0;
        rate = ImageBytes / 1024.0 / wall;
    }
    state.counters["efficiency"] = efficiency;
    state.counters["cpu_percent"] = cpuPercent;
    state.counters["payload_KiBps"] = rate;
}
BENCHMARK(BM_UpgradeBlockPhase)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    qInstallMessageHandler(BenchSupport::quiet);

    QTemporaryDir dir;
    g_dir = &dir;
    g_socket = dir.filePath(QStringLiteral("adapter.sock"));
    const QString config = dir.filePath(QStringLiteral("Config.ini"));
    QFile file(config);
    if (file.open(QIODevice::WriteOnly))
        file.write(
            "[Device]\nportDescriptions=No Such Adapter\nports=\nadapter=sim:" + QFile::encodeName(g_socket) +
            "\n[Package]\nkey=" + QByteArray(CryptRc2::KeyBytes, '\x42').toHex() + "\n");
    file.close();
    qputenv("KESTREL_CONFIG", config.toUtf8());

    BenchSupport::Simulator sim(dir.filePath(QStringLiteral("chassis")),
                                {QStringLiteral("--control"), g_socket, QStringLiteral("--pace")});
    g_portName = sim.link();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
