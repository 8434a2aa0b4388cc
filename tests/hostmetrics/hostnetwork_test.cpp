// Physical adapters from the interface table (sysfs, udev data, addresses) and their throughput
// from the interface counters one second apart, on a recorded host:
//   ifindex  name             device                       udev model / driver      IPv4
//   1        lo               virtual                      -                        127.0.0.1
//   2        eth1             virtio on PCI 0000:00:03.0   - / virtio_net           172.16.0.4
//   3        enp3s0           PCI 0000:03:00.0             I225-V / igc             192.168.10.20, .21
//   4        enp4s0           PCI 0000:04:00.0             I225-V / igc             10.0.0.5
//   5        enp5s0           PCI 0000:05:00.0             - / e1000e               192.168.30.2, 0.0.0.0
//   6        enp6s0           PCI 0000:06:00.0             - / ixgbe                none
//   7        enx00e04c680001  USB behind PCI               no model / r8152         192.168.20.5
//   8        docker0          virtual                      -                        172.17.0.1
#include "hostmetrics/hmperformancelibrary.h"
#include "hostmetrics/hosttree.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace hm::performance;
using namespace std::chrono_literals;

std::vector<InterfaceAddress> recordedAddresses()
{
    return {{"lo", "127.0.0.1", "255.0.0.0"},
            {"eth1", "172.16.0.4", "255.255.0.0"},
            {"enp3s0", "192.168.10.20", "255.255.255.0"},
            {"enp3s0", "192.168.10.21", "255.255.255.0"},
            {"enp4s0", "10.0.0.5", "255.0.0.0"},
            {"enp5s0", "192.168.30.2", "255.255.255.0"},
            {"enp5s0", "0.0.0.0", "0.0.0.0"},
            {"enx00e04c680001", "192.168.20.5", "255.255.255.0"},
            {"docker0", "172.17.0.1", "255.255.0.0"}};
}

class HostNetwork : public ::testing::Test
{
protected:
    HostSources sources(std::function<void()> betweenReadings = {})
    {
        HostSources sources = m_tree.sources(m_waits, std::move(betweenReadings));
        sources.ipv4Addresses = [this] {
            ++m_addressReads;
            return m_addresses;
        };
        return sources;
    }

    static std::string text(const char *field, std::size_t size)
    {
        return std::string(field, strnlen(field, size));
    }

    HostTree m_tree{"host"};
    std::vector<InterfaceAddress> m_addresses = recordedAddresses();
    std::vector<std::chrono::milliseconds> m_waits;
    int m_addressReads = 0;
};

struct ListedCard
{
    std::string adapterName, description, mac, ipAddress, ipMask;
    bool operator==(const ListedCard &o) const
    {
        return adapterName == o.adapterName && description == o.description && mac == o.mac &&
               ipAddress == o.ipAddress && ipMask == o.ipMask;
    }
};

void PrintTo(const ListedCard &c, std::ostream *os)
{
    *os << "{" << c.adapterName << ", " << c.description << ", " << c.mac << ", " << c.ipAddress << ", "
        << c.ipMask << "}";
}

TEST_F(HostNetwork, ListsPciBackedAdaptersWithAnAddressInIndexOrder)
{
    const HMPerformanceLibrary library(sources());

    const std::vector<NetCardInfo> cards = library.getAllNetCardInfo();

    std::vector<ListedCard> listed;
    for (const NetCardInfo &card : cards) {
        listed.push_back({text(card.adapterName, sizeof card.adapterName),
                          text(card.description, sizeof card.description), text(card.mac, sizeof card.mac),
                          text(card.ipAddress, sizeof card.ipAddress),
                          text(card.ipMask, sizeof card.ipMask)});
        EXPECT_EQ(card.mac[17], '\0');
    }
    // Out: lo and docker0 (virtual), enp5s0 (one address is 0.0.0.0), enp6s0 (no address),
    // the USB adapter. eth1 has no udev model, so its driver names it; the second I225-V is
    // numbered so that its description names it alone.
    const std::vector<ListedCard> expected = {
        {"eth1", "virtio_net", "52-54-00-12-34-56", "172.16.0.4", "255.255.0.0"},
        {"enp3s0", "Ethernet Controller I225-V", "00-1B-21-3A-4F-5C", "192.168.10.20", "255.255.255.0"},
        {"enp4s0", "Ethernet Controller I225-V #2", "00-1B-21-3A-4F-5D", "10.0.0.5", "255.0.0.0"}};
    EXPECT_EQ(listed, expected);
}

TEST_F(HostNetwork, SnapshotIsTakenOnceAtConstruction)
{
    const HMPerformanceLibrary library(sources());
    m_addresses.push_back({"enp6s0", "192.168.40.1", "255.255.255.0"});
    std::filesystem::remove(m_tree.path("sys/class/net/eth1"));

    EXPECT_EQ(library.getAllNetCardInfo().size(), 3u);
    EXPECT_EQ(library.getAllNetCardInfo().size(), 3u);
    EXPECT_EQ(m_addressReads, 1);
}

TEST_F(HostNetwork, NoInterfaceTableGivesNoAdapters)
{
    std::filesystem::remove_all(m_tree.path("sys"));
    const HMPerformanceLibrary library(sources());
    EXPECT_TRUE(library.getAllNetCardInfo().empty());
}

struct DescriptionCase
{
    const char *name;
    const char *udevData; // the udev data file of eth1 (index 2); nullptr: none
    const char *description;
};

class HostNetworkDescription : public HostNetwork, public ::testing::WithParamInterface<DescriptionCase>
{
};

TEST_P(HostNetworkDescription, HardwareDatabaseNameElseDriver)
{
    if (GetParam().udevData) {
        m_tree.write("run/udev/data/n2", GetParam().udevData);
    }
    const HMPerformanceLibrary library(sources());

    const std::vector<NetCardInfo> cards = library.getAllNetCardInfo();

    ASSERT_FALSE(cards.empty());
    EXPECT_STREQ(cards.front().adapterName, "eth1");
    EXPECT_STREQ(cards.front().description, GetParam().description);
}

INSTANTIATE_TEST_SUITE_P(
    HostUdevData, HostNetworkDescription,
    ::testing::Values(
        DescriptionCase{"noUdevData", nullptr, "virtio_net"},
        DescriptionCase{"noModelEntry", "I:100\nE:ID_NET_DRIVER=virtio_net\nE:ID_PATH=pci-0000:00:03.0\n",
                        "virtio_net"},
        DescriptionCase{"emptyModelEntry", "E:ID_MODEL_FROM_DATABASE=\n", "virtio_net"},
        DescriptionCase{"modelEntry", "I:100\nE:ID_MODEL_FROM_DATABASE=Virtio network device\nG:systemd\n",
                        "Virtio network device"},
        // Only the udev property counts, not a tag or a look-alike key.
        DescriptionCase{"lookAlikeKey", "E:ID_MODEL_FROM_DATABASE_X=Other\nG:ID_MODEL_FROM_DATABASE=Tag\n",
                        "virtio_net"}),
    [](const ::testing::TestParamInfo<DescriptionCase> &info) { return std::string(info.param.name); });

struct ComputerNameCase
{
    const char *name;
    std::string hostname; // the kernel's host name file; "" with file: false means none
    bool file;
    std::u16string inCard; // computerName of the listed cards
};

class HostNetworkComputerName : public HostNetwork, public ::testing::WithParamInterface<ComputerNameCase>
{
};

TEST_P(HostNetworkComputerName, UtfSixteenInTheCardRecord)
{
    if (GetParam().file) {
        m_tree.write("proc/sys/kernel/hostname", GetParam().hostname + "\n");
    } else {
        std::filesystem::remove(m_tree.path("proc/sys/kernel/hostname"));
    }
    const HMPerformanceLibrary library(sources());

    EXPECT_EQ(library.getComputerName(), GetParam().hostname);
    const std::vector<NetCardInfo> cards = library.getAllNetCardInfo();
    ASSERT_FALSE(cards.empty());
    char16_t field[64];
    std::memcpy(field, cards.front().computerName, sizeof field);
    EXPECT_EQ(std::u16string(field), GetParam().inCard);
    EXPECT_EQ(field[63], u'\0');
}

INSTANTIATE_TEST_SUITE_P(
    HostNames, HostNetworkComputerName,
    ::testing::Values(
        ComputerNameCase{"ascii", "kestrel-host", true, u"kestrel-host"},
        ComputerNameCase{"accented",
                         "pr\xC3\xBC"
                         "fstand",
                         true,
                         u"pr\u00FC"
                         "fstand"},
        ComputerNameCase{"outsideTheBasicPlane", "rack-\xF0\x9F\x93\xBA", true, u"rack-\U0001F4FA"},
        ComputerNameCase{"invalidUtf8", "host-\xFF", true, u"host-\uFFFD"},
        ComputerNameCase{"cutToSixtyThreeUnits", std::string(70, 'h'), true, std::u16string(63, u'h')},
        // A pair that would straddle the last unit is dropped whole.
        ComputerNameCase{"pairNotSplit", std::string(62, 'h') + "\xF0\x9F\x93\xBA", true,
                         std::u16string(62, u'h')},
        ComputerNameCase{"noFile", "", false, u""}),
    [](const ::testing::TestParamInfo<ComputerNameCase> &info) { return std::string(info.param.name); });

struct ThroughputCase
{
    const char *name;
    const char *description;
    std::uint64_t receivedKB;
    std::uint64_t sentKB;
};

class HostNetworkThroughput : public HostNetwork, public ::testing::WithParamInterface<ThroughputCase>
{
};

TEST_P(HostNetworkThroughput, CounterDifferenceOverOneSecondInKiB)
{
    const HMPerformanceLibrary library(
        sources([this] { m_tree.copyFrom(HostTree::fixturePath("host-after")); }));
    NetCardInfo card{};
    std::strncpy(card.description, GetParam().description, sizeof card.description - 1);
    card.description[131] = 'x'; // the whole field is copied, not only the text

    const NetWorkCardTRInfo info = library.getNetCardPerformInfo(card);

    EXPECT_EQ(std::memcmp(info.description, card.description, sizeof info.description), 0);
    EXPECT_EQ(info.receivedKB, GetParam().receivedKB);
    EXPECT_EQ(info.sentKB, GetParam().sentKB);
    EXPECT_EQ(m_waits, std::vector<std::chrono::milliseconds>{1000ms});
}

INSTANTIATE_TEST_SUITE_P(
    HostCounters, HostNetworkThroughput,
    ::testing::Values(
        // enp3s0: received 10 240 -> 20 480; sent 5 000 000 000 -> 5 001 048 576, past 32 bits.
        ThroughputCase{"tenKiBAndPastThirtyTwoBits", "Ethernet Controller I225-V", 10, 1024},
        // enp4s0: received 9000 -> 100 (counter reset: counts as nothing), sent unchanged.
        ThroughputCase{"counterWentBackwards", "Ethernet Controller I225-V #2", 0, 0},
        // eth1: received 2 098 175 bytes more, sent 1023 bytes more: whole KiB only.
        ThroughputCase{"wholeKiBOnly", "virtio_net", 2048, 0},
        // The match is exact, in length too.
        ThroughputCase{"prefixDoesNotMatch", "Ethernet Controller I225", 0, 0},
        ThroughputCase{"noSuchInterface", "Wireless Adapter", 0, 0}),
    [](const ::testing::TestParamInfo<ThroughputCase> &info) { return std::string(info.param.name); });

TEST_F(HostNetwork, ThroughputOfAListedCard)
{
    const HMPerformanceLibrary library(
        sources([this] { m_tree.copyFrom(HostTree::fixturePath("host-after")); }));
    const std::vector<NetCardInfo> cards = library.getAllNetCardInfo();
    ASSERT_EQ(cards.size(), 3u);

    const NetWorkCardTRInfo info = library.getNetCardPerformInfo(cards[1]);

    EXPECT_STREQ(info.description, "Ethernet Controller I225-V");
    EXPECT_EQ(info.receivedKB, 10u);
    EXPECT_EQ(info.sentKB, 1024u);
}

TEST_F(HostNetwork, EmptyDescriptionGivesTheZeroRecordWithoutSampling)
{
    const HMPerformanceLibrary library(sources());
    NetCardInfo card{};
    std::strcpy(card.adapterName, "enp3s0");

    const NetWorkCardTRInfo info = library.getNetCardPerformInfo(card);

    const NetWorkCardTRInfo zero{};
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof zero), 0);
    EXPECT_TRUE(m_waits.empty());
}

TEST_F(HostNetwork, UnreadableInterfaceTableGivesTheZeroRecord)
{
    const HMPerformanceLibrary library(sources());
    std::filesystem::remove_all(m_tree.path("sys"));
    NetCardInfo card{};
    std::strcpy(card.description, "Ethernet Controller I225-V");

    const NetWorkCardTRInfo info = library.getNetCardPerformInfo(card);

    const NetWorkCardTRInfo zero{};
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof zero), 0);
    EXPECT_TRUE(m_waits.empty());
}

TEST_F(HostNetwork, InterfaceGoneDuringTheSampleCountsNothing)
{
    // The first I225-V goes away; the second one, with larger counters, now carries the
    // unnumbered description. Its counters must not be set against the first card's.
    const HMPerformanceLibrary library(sources([this] {
        std::filesystem::remove(m_tree.path("sys/class/net/enp3s0"));
        m_tree.write("sys/class/net/enp4s0/statistics/rx_bytes", "50000\n");
        m_tree.write("sys/class/net/enp4s0/statistics/tx_bytes", "6000000000\n");
    }));
    NetCardInfo card{};
    std::strcpy(card.description, "Ethernet Controller I225-V");

    const NetWorkCardTRInfo info = library.getNetCardPerformInfo(card);

    EXPECT_STREQ(info.description, "Ethernet Controller I225-V");
    EXPECT_EQ(info.receivedKB, 0u);
    EXPECT_EQ(info.sentKB, 0u);
}

} // namespace
