// Host alarm reporters at rest: the CPU time the two reporter threads use while they run
// their normal cycles against the chassis simulator, and how long destroying the
// controller takes until both threads are joined.
//
// Figures (counters):
//   cpu_s_per_min    CPU seconds of the reporter threads per minute of running (the
//                    process's CPU time while the main thread only waits); target under
//                    0.6 s, that is 1 % of a core
//   cpu_percent      the same as a share of one core
//   stop_ms          destroying the controller until both threads are joined
// Run: bin/alarm_bench [--benchmark_min_time …] (one 30-second window)
#include "benchsimulator.h"
#include "cli/chassisconnect.h"
#include "systemcomm/serialportcontroller.h"
#include "systemcontrol/controllerequipmentalarm.h"
#include "systemcontrol/shared/replykind.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>

namespace {

constexpr int WindowMs = 30000;

QTemporaryDir *g_dir = nullptr;
QString g_portName;

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void BM_AlarmReportersIdle(benchmark::State &state)
{
    if (g_portName.isEmpty()) {
        state.SkipWithError("kestrel-sim did not start");
        return;
    }
    auto link = std::make_shared<SerialportController>();
    link->setPortName(g_portName.toStdString());
    link->switchMode(modeOf(LinkMode::Linked), true);
    ChassisConnect::waitFor([&link] { return link->handshakeOk(); }, 3000);
    ChassisConnect::waitFor([] { return false; }, 100); // the handshake relay names the port

    ControllerEquipmentAlarm::Sources sources;
    sources.userSettingsFile = g_dir->filePath(QStringLiteral("user.ini"));
    double cpuPerMinute = 0, stopMs = 0;
    for (auto _ : state) {
        auto alarm = std::make_unique<ControllerEquipmentAlarm>(LinkMap{{g_portName, link}}, sources);
        const double cpuStart = processCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        alarm->writeDeviceData(ControllerEquipmentAlarm::Kind, QString());
        // The main thread sleeps in the event loop; what runs is the reporters and the link.
        ChassisConnect::waitFor([] { return false; }, WindowMs);
        const double cpu = processCpuSeconds() - cpuStart;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        cpuPerMinute = cpu / wall * 60.0;

        const auto stopStart = std::chrono::steady_clock::now();
        alarm.reset();
        stopMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stopStart).count();
        state.SetIterationTime(wall);
    }
    state.counters["cpu_s_per_min"] = cpuPerMinute;
    state.counters["cpu_percent"] = cpuPerMinute / 60.0 * 100.0;
    state.counters["stop_ms"] = stopMs;
}
BENCHMARK(BM_AlarmReportersIdle)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    qInstallMessageHandler(BenchSupport::quiet);

    QTemporaryDir dir;
    g_dir = &dir;
    QFile settings(dir.filePath(QStringLiteral("user.ini")));
    if (settings.open(QIODevice::WriteOnly))
        settings.write("[CPU]\ncheck=true\nnormal=70\nlevel=90\n");
    settings.close();
    const QString config = dir.filePath(QStringLiteral("Config.ini"));
    QFile file(config);
    if (file.open(QIODevice::WriteOnly))
        file.write("[Device]\nportDescriptions=No Such Adapter\nports=\n");
    file.close();
    qputenv("KESTREL_CONFIG", config.toUtf8());

    BenchSupport::Simulator sim(dir.filePath(QStringLiteral("chassis")), {});
    g_portName = sim.link();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
