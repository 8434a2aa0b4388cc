#pragma once
// The few NVML entry points the GPU figures use, declared here from NVIDIA's NVML documentation
// so that the library builds and runs without the driver's development files. The library fills
// this table from libnvidia-ml.so.1 at run time; a test may hand in its own table instead.
namespace hm {
namespace performance {

struct NvmlFunctions
{
    // nvmlReturn_t: 0 is success, anything else a failure.
    using Result = int;
    // nvmlDevice_t: an opaque handle owned by the driver.
    using Device = void *;

    // nvmlUtilization_t: percentages over the driver's last sample period.
    struct Utilization
    {
        unsigned int gpu;
        unsigned int memory;
    };

    // nvmlMemory_t: frame buffer figures in bytes.
    struct Memory
    {
        unsigned long long total;
        unsigned long long free;
        unsigned long long used;
    };

    // nvmlBAR1Memory_t: the BAR1 aperture, the part of the frame buffer the host maps
    // and shares with the GPU, in bytes.
    struct Bar1Memory
    {
        unsigned long long total;
        unsigned long long free;
        unsigned long long used;
    };

    static constexpr Result kSuccess = 0;

    Result (*init)() = nullptr;                                            // nvmlInit_v2
    Result (*shutdown)() = nullptr;                                        // nvmlShutdown
    Result (*deviceCount)(unsigned int *count) = nullptr;                  // nvmlDeviceGetCount_v2
    Result (*deviceByIndex)(unsigned int index, Device *device) = nullptr; // nvmlDeviceGetHandleByIndex_v2
    Result (*deviceName)(Device device, char *name, unsigned int length) = nullptr; // nvmlDeviceGetName
    Result (*utilization)(Device device, Utilization *rates) = nullptr; // nvmlDeviceGetUtilizationRates
    Result (*memory)(Device device, Memory *memory) = nullptr;          // nvmlDeviceGetMemoryInfo
    // Optional (older drivers and some virtual GPUs lack it): nvmlDeviceGetBAR1MemoryInfo.
    Result (*bar1Memory)(Device device, Bar1Memory *bar1) = nullptr;

    // True when every entry point that is not optional is set.
    bool complete() const
    {
        return init && shutdown && deviceCount && deviceByIndex && deviceName && utilization && memory;
    }
};

} // namespace performance
} // namespace hm
