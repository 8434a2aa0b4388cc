#pragma once
// NVIDIA GPU figures through NVML, loaded at run time so that hosts without the NVIDIA driver
// run the library unchanged (they see an empty GPU list).
#include "hostmetrics/nvmlfunctions.h"
#include "hostmetrics/performancerecords.h"

#include <list>
#include <optional>
#include <string>

namespace hm {
namespace performance {

class NvmlGpuProbe
{
public:
    // Loads libraryName (unless functions are given) and initialises NVML once; either step may
    // fail, which leaves the probe without GPUs.
    NvmlGpuProbe(const std::string &libraryName, const std::optional<NvmlFunctions> &functions);
    // Shuts NVML down and unloads the library if construction got that far.
    ~NvmlGpuProbe();

    NvmlGpuProbe(const NvmlGpuProbe &) = delete;
    NvmlGpuProbe &operator=(const NvmlGpuProbe &) = delete;

    // One record per GPU in NVML's order; empty when NVML is missing or any query fails. NVML is
    // thread-safe, so this may run on any thread.
    std::list<NVGPUInfo> gpus() const;

private:
    void *m_library = nullptr;
    NvmlFunctions m_functions;
    bool m_initialised = false;
};

} // namespace performance
} // namespace hm
