// The library's figures checked against this machine's own tools and a load we make.
#include "hostmetrics/hmperformancelibrary.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace hm::performance;

TEST(HostMachine, TotalMemoryAgreesWithFree)
{
    const QString free = QStandardPaths::findExecutable(QStringLiteral("free"));
    if (free.isEmpty())
        GTEST_SKIP() << "no free(1) on this machine";
    QProcess p;
    p.start(free, {QStringLiteral("-m")});
    ASSERT_TRUE(p.waitForFinished(10000));
    quint64 total = 0;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        if (line.startsWith("Mem:"))
            total = line.simplified().split(' ').value(1).toULongLong();
    }
    ASSERT_GT(total, 0u);
    const HMPerformanceLibrary library;
    EXPECT_EQ(library.getRAMPerFormInfo().totalMB, total);
}

TEST(HostMachine, ABusyCoreShowsInTheLoad)
{
    std::atomic<bool> stop{false};
    std::thread spinner([&stop] {
        volatile unsigned long long n = 0;
        while (!stop.load(std::memory_order_relaxed))
            n = n + 1;
    });
    const HMPerformanceLibrary library; // a real one-second sample
    const std::list<CPUInfo> cpus = library.getCPUPerformInfos();
    stop = true;
    spinner.join();
    ASSERT_EQ(cpus.size(), 1u);
    // One of n cores fully busy is 100 / n percent of the whole processor.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_GE(cpus.front().usage, 100u / cores / 2) << "cores: " << cores;
}

TEST(HostMachine, NoNvidiaDriverGivesNoGpus)
{
    HostSources sources;
    sources.nvmlLibrary = "libkestrel-no-such-nvml.so.1"; // as on a host without the driver
    const HMPerformanceLibrary library(sources);
    EXPECT_TRUE(library.getNvGUPPerformInfos().empty());
}

} // namespace
