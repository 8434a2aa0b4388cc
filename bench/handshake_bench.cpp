// Handshake latency: from opening the port to the link being linked, against a responsive
// chassis simulator on a pseudo-terminal. Target: well under 300 ms per link.
//
// The simulator is found through KESTREL_SIM_PATH or beside this program (both land in the
// build's bin folder). Run: bin/handshake_bench
#include "benchsimulator.h"
#include "systemcomm/linkregistry.h"
#include "systemcomm/serialportcontroller.h"
#include "systemcontrol/shared/replykind.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

QString g_portName;

void BM_HandshakeToLinked(benchmark::State &state)
{
    if (g_portName.isEmpty()) {
        state.SkipWithError("kestrel-sim did not start");
        return;
    }
    double totalMs = 0;
    int linkedCount = 0;
    for (auto _ : state) {
        auto link = std::make_unique<SerialportController>();
        link->setPortName(g_portName.toStdString());

        const auto start = std::chrono::steady_clock::now();
        const bool opened = link->switchMode(modeOf(LinkMode::Linked), true);
        // The relay that marks the link linked runs in this thread's event loop.
        bool linked = false;
        while (opened && !linked && std::chrono::steady_clock::now() - start < std::chrono::seconds(6)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            const auto entry = LinkRegistry::find(g_portName);
            linked =
                link->mode() == modeOf(LinkMode::Linked) && entry && entry->linkState == LinkRegistry::Linked;
            if (!linked)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        if (!linked) {
            state.SkipWithError("the link did not become linked");
            break;
        }
        totalMs += elapsed.count() * 1000.0;
        ++linkedCount;
    }
    if (linkedCount > 0)
        state.counters["mean_ms"] = totalMs / linkedCount;
}
BENCHMARK(BM_HandshakeToLinked)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    qInstallMessageHandler(BenchSupport::quiet);

    // Keep the links' own port pick away from real hardware.
    QTemporaryDir dir;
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
