#pragma once
// The plain records the host performance library hands out. Their widths and field order are
// part of the library's binary interface: callers built against another build of the library
// exchange them by value, so nothing here may gain padding, pointers or constructors.
#include <cstdint>
#include <type_traits>

namespace hm {
namespace performance {

// The processor as a whole (one entry, index 0).
struct CPUInfo
{
    std::uint64_t index;
    char name[128];      // UTF-8, zero-filled
    std::uint64_t usage; // percent, truncated
};

// Physical memory in MiB (bytes shifted right by 20).
struct RAMInfo
{
    std::uint64_t totalMB;
    std::uint64_t availableMB;
};

// One NVIDIA GPU in the driver's enumeration order.
struct NVGPUInfo
{
    std::uint64_t index;
    char name[64];
    char reserved[64];        // always zero
    std::int64_t utilization; // percent, 0..100
    std::uint64_t dedicatedMB;
    std::uint64_t sharedMB;
    std::uint64_t availableDedicatedMB;
};

// Byte-aligned so that the record keeps the same 570-byte layout on every compiler.
#pragma pack(push, 1)
// One physical network adapter that has an IPv4 address.
struct NetCardInfo
{
    char adapterName[260];
    char description[132];
    char mac[18];       // "00-1B-21-3A-4F-5C"
    char ipAddress[16]; // dotted decimal
    char ipMask[16];
    char16_t computerName[64]; // UTF-16, zero-terminated
};
#pragma pack(pop)

// Throughput of one adapter over a one-second sample, in KiB (bytes shifted right by 10).
struct NetWorkCardTRInfo
{
    char description[132];
    std::uint64_t receivedKB;
    std::uint64_t sentKB;
};

static_assert(std::is_trivially_copyable_v<CPUInfo> && std::is_standard_layout_v<CPUInfo>);
static_assert(std::is_trivially_copyable_v<RAMInfo> && std::is_standard_layout_v<RAMInfo>);
static_assert(std::is_trivially_copyable_v<NVGPUInfo> && std::is_standard_layout_v<NVGPUInfo>);
static_assert(std::is_trivially_copyable_v<NetCardInfo> && std::is_standard_layout_v<NetCardInfo>);
static_assert(std::is_trivially_copyable_v<NetWorkCardTRInfo> &&
              std::is_standard_layout_v<NetWorkCardTRInfo>);

} // namespace performance
} // namespace hm
