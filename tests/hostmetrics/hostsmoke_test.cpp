// The library on the machine the tests run on: every figure in its range, nothing crashes.
#include "hostmetrics/hmperformancelibrary.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/utsname.h>

#include <cstring>
#include <thread>

namespace {

using namespace hm::performance;
using namespace std::chrono_literals;

bool dottedQuad(const char *text)
{
    in_addr address{};
    return inet_pton(AF_INET, text, &address) == 1;
}

TEST(HostSmoke, RealMachineFiguresAreSane)
{
    HostSources sources; // the running system, with shorter samples
    sources.sleep = [](std::chrono::milliseconds) { std::this_thread::sleep_for(200ms); };
    const HMPerformanceLibrary library(sources);

    const std::list<CPUInfo> cpus = library.getCPUPerformInfos();
    ASSERT_EQ(cpus.size(), 1u);
    EXPECT_EQ(cpus.front().index, 0u);
    EXPECT_LE(cpus.front().usage, 100u);
    EXPECT_LT(strnlen(cpus.front().name, sizeof cpus.front().name), sizeof cpus.front().name);

    const RAMInfo ram = library.getRAMPerFormInfo();
    EXPECT_GT(ram.totalMB, 0u);
    EXPECT_LE(ram.availableMB, ram.totalMB);

    utsname system{};
    ASSERT_EQ(uname(&system), 0);
    EXPECT_EQ(library.getComputerName(), system.nodename);

    for (const NetCardInfo &card : library.getAllNetCardInfo()) {
        SCOPED_TRACE(card.adapterName);
        EXPECT_TRUE(dottedQuad(card.ipAddress));
        EXPECT_TRUE(dottedQuad(card.ipMask));
        EXPECT_STRNE(card.ipAddress, "0.0.0.0");
        EXPECT_LE(std::strlen(card.mac), 17u);
        const NetWorkCardTRInfo traffic = library.getNetCardPerformInfo(card);
        EXPECT_STREQ(traffic.description, card.description);
        EXPECT_LT(traffic.receivedKB, 100u * 1024 * 1024); // under 100 GiB in a fifth of a second
        EXPECT_LT(traffic.sentKB, 100u * 1024 * 1024);
    }

    for (const NVGPUInfo &gpu : library.getNvGUPPerformInfos()) {
        EXPECT_GE(gpu.utilization, 0);
        EXPECT_LE(gpu.utilization, 100);
        EXPECT_LE(gpu.availableDedicatedMB, gpu.dedicatedMB);
    }
}

} // namespace
