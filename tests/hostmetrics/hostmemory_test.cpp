// Physical memory from /proc/meminfo in MiB.
#include "hostmetrics/hmperformancelibrary.h"
#include "hostmetrics/hosttree.h"

#include <gtest/gtest.h>

namespace {

using namespace hm::performance;

struct MemoryCase
{
    const char *name;
    const char *meminfo; // nullptr: no file
    std::uint64_t totalMB;
    std::uint64_t availableMB;
};

class HostMemory : public ::testing::TestWithParam<MemoryCase>
{
};

TEST_P(HostMemory, ShiftsToMebibytes)
{
    HostTree tree;
    if (GetParam().meminfo) {
        tree.write("proc/meminfo", GetParam().meminfo);
    }
    std::vector<std::chrono::milliseconds> waits;
    const HMPerformanceLibrary library(tree.sources(waits));

    const RAMInfo ram = library.getRAMPerFormInfo();

    EXPECT_EQ(ram.totalMB, GetParam().totalMB);
    EXPECT_EQ(ram.availableMB, GetParam().availableMB);
}

INSTANTIATE_TEST_SUITE_P(
    HostMemoryFiles, HostMemory,
    ::testing::Values(
        // 17 179 869 184 bytes; 1023 KiB is the kernel's nearest figure to 1 048 575 bytes.
        MemoryCase{"sixteenGiBAndJustUnderOneMiB",
                   "MemTotal:       16777216 kB\nMemFree:  512 kB\nMemAvailable:       1023 kB\n", 16384, 0},
        MemoryCase{"exactlyOneMiB", "MemTotal:  1024 kB\nMemAvailable:  1024 kB\n", 1, 1},
        MemoryCase{"truncated", "MemTotal:  4095 kB\nMemAvailable:  2047 kB\n", 3, 1},
        // 2^64 bytes: converting to bytes before shifting would overflow.
        MemoryCase{"noOverflowOnHugeFigures",
                   "MemTotal: 18014398509481984 kB\nMemAvailable: 18014398509481983 kB\n", 17592186044416,
                   17592186044415},
        // Kernels before 3.14 have no MemAvailable; MemFree is not the same figure.
        MemoryCase{"noMemAvailable", "MemTotal:  2048 kB\nMemFree:  1024 kB\n", 2, 0},
        MemoryCase{"noFile", nullptr, 0, 0}),
    [](const ::testing::TestParamInfo<MemoryCase> &info) { return std::string(info.param.name); });

TEST(HostMemoryFixture, RecordedHost)
{
    HostTree tree("host");
    std::vector<std::chrono::milliseconds> waits;
    const HMPerformanceLibrary library(tree.sources(waits));

    const RAMInfo ram = library.getRAMPerFormInfo();

    EXPECT_EQ(ram.totalMB, 16384u);
    EXPECT_EQ(ram.availableMB, 8192u); // 8 389 631 KiB
    EXPECT_TRUE(waits.empty());
}

} // namespace
