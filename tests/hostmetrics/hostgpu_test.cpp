// NVIDIA GPUs through NVML: a missing driver is an empty list, and one GPU that cannot be read
// empties the whole list.
#include "hostmetrics/hmperformancelibrary.h"
#include "hostmetrics/hosttree.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace hm::performance;

// A driver with scripted answers; NVML hands out plain function pointers, so the script is
// global and reset by each test.
struct FakeDriver
{
    struct Gpu
    {
        std::string name;
        unsigned int utilization;
        unsigned long long total;
        unsigned long long free;
        unsigned long long bar1Total = 0; // 0: the driver has no BAR1 figure for it
    };
    enum class Step
    {
        none,
        count,
        handle,
        name,
        utilization,
        memory
    };

    int initResult = NvmlFunctions::kSuccess;
    std::vector<Gpu> gpus;
    Step failingStep = Step::none;
    unsigned int failingGpu = 0;
    int initCalls = 0;
    int shutdownCalls = 0;
    int countCalls = 0;

    bool fails(Step step, unsigned int gpu) const { return failingStep == step && failingGpu == gpu; }
};

FakeDriver g_driver;
constexpr int kNvmlError = 999;

NvmlFunctions fakeFunctions()
{
    NvmlFunctions f;
    f.init = [] {
        ++g_driver.initCalls;
        return g_driver.initResult;
    };
    f.shutdown = [] {
        ++g_driver.shutdownCalls;
        return NvmlFunctions::kSuccess;
    };
    f.deviceCount = [](unsigned int *count) {
        ++g_driver.countCalls;
        *count = static_cast<unsigned int>(g_driver.gpus.size());
        return g_driver.fails(FakeDriver::Step::count, 0) ? kNvmlError : NvmlFunctions::kSuccess;
    };
    f.deviceByIndex = [](unsigned int index, NvmlFunctions::Device *device) {
        if (g_driver.fails(FakeDriver::Step::handle, index) || index >= g_driver.gpus.size()) {
            return kNvmlError;
        }
        *device = &g_driver.gpus[index];
        return NvmlFunctions::kSuccess;
    };
    f.deviceName = [](NvmlFunctions::Device device, char *name, unsigned int length) {
        const auto *gpu = static_cast<FakeDriver::Gpu *>(device);
        if (g_driver.fails(FakeDriver::Step::name, static_cast<unsigned int>(gpu - g_driver.gpus.data())) ||
            gpu->name.size() >= length) {
            return kNvmlError;
        }
        std::strcpy(name, gpu->name.c_str());
        return NvmlFunctions::kSuccess;
    };
    f.utilization = [](NvmlFunctions::Device device, NvmlFunctions::Utilization *rates) {
        const auto *gpu = static_cast<FakeDriver::Gpu *>(device);
        if (g_driver.fails(FakeDriver::Step::utilization,
                           static_cast<unsigned int>(gpu - g_driver.gpus.data()))) {
            return kNvmlError;
        }
        *rates = {gpu->utilization, 7};
        return NvmlFunctions::kSuccess;
    };
    f.memory = [](NvmlFunctions::Device device, NvmlFunctions::Memory *memory) {
        const auto *gpu = static_cast<FakeDriver::Gpu *>(device);
        if (g_driver.fails(FakeDriver::Step::memory, static_cast<unsigned int>(gpu - g_driver.gpus.data()))) {
            return kNvmlError;
        }
        *memory = {gpu->total, gpu->free, gpu->total - gpu->free};
        return NvmlFunctions::kSuccess;
    };
    f.bar1Memory = [](NvmlFunctions::Device device, NvmlFunctions::Bar1Memory *bar1) {
        const auto *gpu = static_cast<FakeDriver::Gpu *>(device);
        if (gpu->bar1Total == 0)
            return kNvmlError;
        *bar1 = {gpu->bar1Total, gpu->bar1Total / 2, gpu->bar1Total / 2};
        return NvmlFunctions::kSuccess;
    };
    return f;
}

class HostGpu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_driver = FakeDriver{};
        // 8 GiB and 24 GiB cards; free memory not a whole number of MiB.
        // The first shares a 256 MiB BAR1 aperture (plus a stray byte); the second's
        // driver has no BAR1 figure.
        g_driver.gpus = {
            {"NVIDIA GeForce RTX 3070", 42, 8589934592ull, 3221225472ull + 1048575, 268435457ull},
            {"NVIDIA RTX A5000", 100, 25769803776ull, 1048576}};
    }

    HostSources withFakeDriver()
    {
        HostSources sources = m_tree.sources(m_waits);
        sources.nvml = fakeFunctions();
        return sources;
    }

    HostTree m_tree;
    std::vector<std::chrono::milliseconds> m_waits;
};

TEST_F(HostGpu, OneRecordPerGpuInEnumerationOrder)
{
    const HMPerformanceLibrary library(withFakeDriver());

    const std::list<NVGPUInfo> gpus = library.getNvGUPPerformInfos();

    ASSERT_EQ(gpus.size(), 2u);
    const NVGPUInfo &first = gpus.front();
    const NVGPUInfo &second = gpus.back();
    EXPECT_EQ(first.index, 0u);
    EXPECT_STREQ(first.name, "NVIDIA GeForce RTX 3070");
    EXPECT_EQ(first.utilization, 42);
    EXPECT_EQ(first.dedicatedMB, 8192u);
    EXPECT_EQ(first.availableDedicatedMB, 3072u);
    EXPECT_EQ(first.sharedMB, 256u);
    EXPECT_EQ(second.sharedMB, 0u); // no BAR1 figure: none shared, and the record still stands
    EXPECT_EQ(second.index, 1u);
    EXPECT_STREQ(second.name, "NVIDIA RTX A5000");
    EXPECT_EQ(second.utilization, 100);
    EXPECT_EQ(second.dedicatedMB, 24576u);
    EXPECT_EQ(second.availableDedicatedMB, 1u);
    const char zeros[64] = {};
    EXPECT_EQ(std::memcmp(first.reserved, zeros, sizeof zeros), 0);
    EXPECT_EQ(std::memcmp(second.reserved, zeros, sizeof zeros), 0);
    EXPECT_TRUE(m_waits.empty());
}

struct FailureCase
{
    const char *name;
    FakeDriver::Step step;
    unsigned int gpu;
};

class HostGpuFailure : public HostGpu, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(HostGpuFailure, AnyFailedQueryEmptiesTheList)
{
    g_driver.failingStep = GetParam().step;
    g_driver.failingGpu = GetParam().gpu;
    const HMPerformanceLibrary library(withFakeDriver());

    EXPECT_TRUE(library.getNvGUPPerformInfos().empty());
}

INSTANTIATE_TEST_SUITE_P(
    HostGpuQueries, HostGpuFailure,
    ::testing::Values(FailureCase{"count", FakeDriver::Step::count, 0},
                      FailureCase{"handleOfSecond", FakeDriver::Step::handle, 1},
                      FailureCase{"nameOfSecond", FakeDriver::Step::name, 1},
                      FailureCase{"utilizationOfFirst", FakeDriver::Step::utilization, 0},
                      FailureCase{"memoryOfSecond", FakeDriver::Step::memory, 1}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

TEST_F(HostGpu, LongNameIsCutToTheField)
{
    g_driver.gpus.resize(1);
    g_driver.gpus[0].name = "NVIDIA " + std::string(80, 'X');
    const HMPerformanceLibrary library(withFakeDriver());

    const std::list<NVGPUInfo> gpus = library.getNvGUPPerformInfos();

    ASSERT_EQ(gpus.size(), 1u);
    EXPECT_EQ(std::string(gpus.front().name), g_driver.gpus[0].name.substr(0, 63));
}

TEST_F(HostGpu, InitialisedOnceAndShutDownOnce)
{
    {
        const HMPerformanceLibrary library(withFakeDriver());
        library.getNvGUPPerformInfos();
        library.getNvGUPPerformInfos();
        EXPECT_EQ(g_driver.initCalls, 1);
        EXPECT_EQ(g_driver.shutdownCalls, 0);
        EXPECT_EQ(g_driver.countCalls, 2); // the figures themselves are read on every call
    }
    EXPECT_EQ(g_driver.shutdownCalls, 1);
}

TEST_F(HostGpu, FailedInitialisationIsNeitherQueriedNorShutDown)
{
    g_driver.initResult = kNvmlError;
    {
        const HMPerformanceLibrary library(withFakeDriver());
        EXPECT_TRUE(library.getNvGUPPerformInfos().empty());
    }
    EXPECT_EQ(g_driver.countCalls, 0);
    EXPECT_EQ(g_driver.shutdownCalls, 0);
}

TEST_F(HostGpu, IncompleteFunctionTableIsNoDriver)
{
    HostSources sources = withFakeDriver();
    sources.nvml->utilization = nullptr;
    {
        const HMPerformanceLibrary library(sources);
        EXPECT_TRUE(library.getNvGUPPerformInfos().empty());
    }
    EXPECT_EQ(g_driver.initCalls, 0);
    EXPECT_EQ(g_driver.shutdownCalls, 0);
}

struct LibraryCase
{
    const char *name;
    const char *library;
};

class HostGpuLibrary : public HostGpu, public ::testing::WithParamInterface<LibraryCase>
{
};

TEST_P(HostGpuLibrary, NoUsableDriverLibraryMeansNoGpus)
{
    HostSources sources = m_tree.sources(m_waits);
    sources.nvmlLibrary = GetParam().library;
    const HMPerformanceLibrary library(sources);

    EXPECT_TRUE(library.getNvGUPPerformInfos().empty());
}

INSTANTIATE_TEST_SUITE_P(HostGpuLibraries, HostGpuLibrary,
                         ::testing::Values(LibraryCase{"absent", "libkestrel-test-no-nvml.so.1"},
                                           // Loads, but has none of the entry points.
                                           LibraryCase{"notNvml", "libm.so.6"}),
                         [](const ::testing::TestParamInfo<LibraryCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
