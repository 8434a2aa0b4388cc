// Processor name from /proc/cpuinfo and load from two /proc/stat readings one second apart.
#include "hostmetrics/hmperformancelibrary.h"
#include "hostmetrics/hosttree.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace hm::performance;
using namespace std::chrono_literals;

struct LoadCase
{
    const char *name;
    const char *before; // "cpu" line of the first reading
    const char *after;  // and of the second
    std::uint64_t usage;
};

class HostCpuLoad : public ::testing::TestWithParam<LoadCase>
{
};

TEST_P(HostCpuLoad, FollowsTheIdleShareOfTheSample)
{
    HostTree tree;
    tree.write("proc/stat", std::string(GetParam().before) + "\nintr 1 0\n");
    std::vector<std::chrono::milliseconds> waits;
    const HMPerformanceLibrary library(tree.sources(
        waits, [&] { tree.write("proc/stat", std::string(GetParam().after) + "\nintr 2 0\n"); }));

    const std::list<CPUInfo> cpus = library.getCPUPerformInfos();

    ASSERT_EQ(cpus.size(), 1u);
    EXPECT_EQ(cpus.front().usage, GetParam().usage);
    EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>{1000ms});
}

// Columns: user nice system idle iowait irq softirq steal guest guest_nice.
INSTANTIATE_TEST_SUITE_P(
    HostCpuSamples, HostCpuLoad,
    ::testing::Values(
        // Idle 7 000 000, kernel (with idle) 9 000 000, user 1 000 000: 30 %.
        LoadCase{"idleSevenOfTen", "cpu  0 0 0 0 0 0 0 0 0 0", "cpu  1000000 0 2000000 7000000 0 0 0 0 0 0",
                 30},
        // iowait is idle; irq and softirq are kernel work.
        LoadCase{"iowaitIrqSoftirq", "cpu  10000 500 3000 80000 1000 100 200 0 0 0",
                 "cpu  10100 500 3150 80650 1050 120 230 0 0 0", 30},
        LoadCase{"allIdle", "cpu  5 5 5 5 5 5 5 0 0 0", "cpu  5 5 5 905 105 5 5 0 0 0", 0},
        LoadCase{"allBusy", "cpu  5 5 5 5 5 5 5 0 0 0", "cpu  505 105 305 5 5 55 35 0 0 0", 100},
        LoadCase{"noTimePassed", "cpu  5 5 5 5 5 5 5 0 0 0", "cpu  5 5 5 5 5 5 5 0 0 0", 0},
        LoadCase{"truncatedTowardZero", "cpu  0 0 0 0 0 0 0 0 0 0", "cpu  2 0 0 1 0 0 0 0 0 0", 66},
        LoadCase{"stealIsBusy", "cpu  0 0 0 0 0 0 0 0 0 0", "cpu  0 0 0 500 0 0 0 500 0 0", 50},
        // guest time is already part of user time; counting it again would read 33 %.
        LoadCase{"guestCountedOnce", "cpu  0 0 0 0 0 0 0 0 0 0", "cpu  100 0 0 100 0 0 0 0 100 0", 50},
        LoadCase{"oldKernelFourColumns", "cpu  100 0 100 800", "cpu  200 0 200 1600", 20},
        // Counters that went backwards add nothing instead of wrapping to a huge figure.
        LoadCase{"countersWentBackwards", "cpu  900 0 900 900 0 0 0 0 0 0", "cpu  100 0 100 100 0 0 0 0 0 0",
                 0}),
    [](const ::testing::TestParamInfo<LoadCase> &info) { return std::string(info.param.name); });

TEST(HostCpu, NameAndLoadFromRecordedHost)
{
    HostTree tree("host");
    std::vector<std::chrono::milliseconds> waits;
    const HMPerformanceLibrary library(
        tree.sources(waits, [&] { tree.copyFrom(HostTree::fixturePath("host-after")); }));

    const std::list<CPUInfo> cpus = library.getCPUPerformInfos();

    ASSERT_EQ(cpus.size(), 1u);
    EXPECT_EQ(cpus.front().index, 0u);
    EXPECT_STREQ(cpus.front().name, "Intel(R) Core(TM) i7-9700 CPU @ 3.00GHz");
    EXPECT_EQ(cpus.front().usage, 30u);
}

TEST(HostCpu, LongNameIsCutWithoutSplittingACharacter)
{
    HostTree tree;
    // 126 ASCII bytes and a two-byte character: the 127 bytes that fit would end inside it.
    tree.write("proc/cpuinfo", "processor\t: 0\nmodel name\t: " + std::string(126, 'A') + "\xC3\xA9 CPU\n");
    std::vector<std::chrono::milliseconds> waits;
    const HMPerformanceLibrary library(tree.sources(waits));

    const CPUInfo cpu = library.getCPUPerformInfos().front();

    EXPECT_EQ(std::string(cpu.name), std::string(126, 'A'));
    EXPECT_EQ(cpu.name[126], '\0');
    EXPECT_EQ(cpu.name[127], '\0');
}

TEST(HostCpu, MissingSourcesGiveTheZeroRecordWithoutWaiting)
{
    HostTree tree;
    // A cpuinfo without "model name" (as on many ARM boards) and no /proc/stat.
    tree.write("proc/cpuinfo", "processor\t: 0\nBogoMIPS\t: 48.00\nCPU implementer\t: 0x41\n");
    std::vector<std::chrono::milliseconds> waits;
    const HMPerformanceLibrary library(tree.sources(waits));

    const std::list<CPUInfo> cpus = library.getCPUPerformInfos();

    ASSERT_EQ(cpus.size(), 1u);
    const CPUInfo zero{};
    EXPECT_EQ(std::memcmp(&cpus.front(), &zero, sizeof zero), 0);
    EXPECT_TRUE(waits.empty());
}

} // namespace
