#include "nvmlgpuprobe.h"

#include "recordtext.h"

#include <algorithm>
#include <mutex>

#include <dlfcn.h>

namespace hm {
namespace performance {

namespace {

// Loading, initialising, shutting down and unloading are serialised across every instance in
// the process: NVML counts its initialisations, but only if they do not race.
std::mutex &nvmlLifecycleLock()
{
    static std::mutex lock;
    return lock;
}

constexpr unsigned int kMaxGpus = 64;
// Room NVML documents as always enough for a device name.
constexpr unsigned int kNameBufferBytes = 96;

template <typename Function> void resolve(void *library, const char *symbol, Function &function)
{
    function = reinterpret_cast<Function>(dlsym(library, symbol));
}

} // namespace

NvmlGpuProbe::NvmlGpuProbe(const std::string &libraryName, const std::optional<NvmlFunctions> &functions)
{
    std::lock_guard<std::mutex> guard(nvmlLifecycleLock());
    if (functions) {
        m_functions = *functions;
    } else {
        m_library = dlopen(libraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_library) {
            return; // no NVIDIA driver: no GPUs
        }
        resolve(m_library, "nvmlInit_v2", m_functions.init);
        resolve(m_library, "nvmlShutdown", m_functions.shutdown);
        resolve(m_library, "nvmlDeviceGetCount_v2", m_functions.deviceCount);
        resolve(m_library, "nvmlDeviceGetHandleByIndex_v2", m_functions.deviceByIndex);
        resolve(m_library, "nvmlDeviceGetName", m_functions.deviceName);
        resolve(m_library, "nvmlDeviceGetUtilizationRates", m_functions.utilization);
        resolve(m_library, "nvmlDeviceGetMemoryInfo", m_functions.memory);
        resolve(m_library, "nvmlDeviceGetBAR1MemoryInfo", m_functions.bar1Memory);
    }
    if (!m_functions.complete()) {
        return;
    }
    m_initialised = m_functions.init() == NvmlFunctions::kSuccess;
}

NvmlGpuProbe::~NvmlGpuProbe()
{
    std::lock_guard<std::mutex> guard(nvmlLifecycleLock());
    // Only a successful initialisation is balanced, so other users of NVML keep theirs.
    if (m_initialised) {
        m_functions.shutdown();
    }
    if (m_library) {
        dlclose(m_library);
    }
}

std::list<NVGPUInfo> NvmlGpuProbe::gpus() const
{
    if (!m_initialised) {
        return {};
    }
    unsigned int count = 0;
    if (m_functions.deviceCount(&count) != NvmlFunctions::kSuccess) {
        return {};
    }
    std::list<NVGPUInfo> list;
    for (unsigned int i = 0; i < std::min(count, kMaxGpus); ++i) {
        NvmlFunctions::Device device = nullptr;
        char name[kNameBufferBytes] = {};
        NvmlFunctions::Utilization rates{};
        NvmlFunctions::Memory memory{};
        // One GPU that cannot be read makes the whole list untrustworthy; callers get none.
        if (m_functions.deviceByIndex(i, &device) != NvmlFunctions::kSuccess ||
            m_functions.deviceName(device, name, kNameBufferBytes) != NvmlFunctions::kSuccess ||
            m_functions.utilization(device, &rates) != NvmlFunctions::kSuccess ||
            m_functions.memory(device, &memory) != NvmlFunctions::kSuccess) {
            return {};
        }
        NVGPUInfo info{};
        info.index = i;
        name[kNameBufferBytes - 1] = '\0';
        recordtext::copyUtf8(info.name, name);
        info.utilization = std::min<std::int64_t>(rates.gpu, 100);
        info.dedicatedMB = memory.total >> 20;
        // The Linux driver lends no system memory to the GPU the way the Windows display
        // driver model does; the memory the host and the GPU share is the BAR1 aperture.
        // Without it (an older driver, some virtual GPUs) there is none to report: 0.
        NvmlFunctions::Bar1Memory bar1{};
        info.sharedMB =
            m_functions.bar1Memory && m_functions.bar1Memory(device, &bar1) == NvmlFunctions::kSuccess
                ? bar1.total >> 20
                : 0;
        info.availableDedicatedMB = memory.free >> 20;
        list.push_back(info);
    }
    return list;
}

} // namespace performance
} // namespace hm
