// The records cross the library boundary by value: their widths, order and packing are fixed.
#include "hostmetrics/hmperformancelibrary.h"

#include <cstddef>
#include <type_traits>

namespace {

using namespace hm::performance;

static_assert(offsetof(CPUInfo, index) == 0);
static_assert(offsetof(CPUInfo, name) == 8);
static_assert(offsetof(CPUInfo, usage) == 136);
static_assert(sizeof(CPUInfo) == 144);

static_assert(offsetof(RAMInfo, totalMB) == 0);
static_assert(offsetof(RAMInfo, availableMB) == 8);
static_assert(sizeof(RAMInfo) == 16);

static_assert(offsetof(NVGPUInfo, index) == 0);
static_assert(offsetof(NVGPUInfo, name) == 8);
static_assert(offsetof(NVGPUInfo, reserved) == 72);
static_assert(offsetof(NVGPUInfo, utilization) == 136);
static_assert(offsetof(NVGPUInfo, dedicatedMB) == 144);
static_assert(offsetof(NVGPUInfo, sharedMB) == 152);
static_assert(offsetof(NVGPUInfo, availableDedicatedMB) == 160);
static_assert(sizeof(NVGPUInfo) == 168);
static_assert(std::is_signed_v<decltype(NVGPUInfo::utilization)>);

// Packed: no padding anywhere, 570 bytes.
static_assert(alignof(NetCardInfo) == 1);
static_assert(offsetof(NetCardInfo, adapterName) == 0);
static_assert(offsetof(NetCardInfo, description) == 260);
static_assert(offsetof(NetCardInfo, mac) == 392);
static_assert(offsetof(NetCardInfo, ipAddress) == 410);
static_assert(offsetof(NetCardInfo, ipMask) == 426);
static_assert(offsetof(NetCardInfo, computerName) == 442);
static_assert(sizeof(NetCardInfo::computerName) == 64 * 2);
static_assert(sizeof(NetCardInfo) == 570);

// Not packed: the counters sit on their natural 8-byte boundary after the 132-byte text.
static_assert(offsetof(NetWorkCardTRInfo, description) == 0);
static_assert(offsetof(NetWorkCardTRInfo, receivedKB) == 136);
static_assert(offsetof(NetWorkCardTRInfo, sentKB) == 144);
static_assert(sizeof(NetWorkCardTRInfo) == 152);

// One owned pointer, no virtual functions, never copied.
static_assert(sizeof(HMPerformanceLibrary) == sizeof(void *));
static_assert(!std::is_polymorphic_v<HMPerformanceLibrary>);
static_assert(!std::is_copy_constructible_v<HMPerformanceLibrary>);
static_assert(!std::is_copy_assignable_v<HMPerformanceLibrary>);

} // namespace
