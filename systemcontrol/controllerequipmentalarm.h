#pragma once

#include "systemcontrol/hostsampler.h"
#include "systemcontrol/icontrolbase.h"
#include "systemcontrol/shared/replykind.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class EquipmentAlarmDataModel;
namespace hm {
namespace performance {
class HMPerformanceLibrary;
}
} // namespace hm

// Host resource alarm (registry key 10): two reporter threads measure the host and send
// the chassis what its alarm lights show. The resource reporter sends the operator's
// thresholds with the CPU, GPU, memory and disk load and the host address every ~6 s;
// the port reporter sends the capture inputs' signal states and the data ports' links
// every ~10 s. Each holds the shared device-link lock of ControlDataModel while it
// samples and sends, and stays quiet while a user operation has paused the reports.
//
// Threads: built and destroyed in the GUI thread, where the reply handlers run. The two
// reporter threads own their cycle's copy of the model; they share with the GUI thread
// only the stop flag, the target port (m_targetMutex), the last measured load
// (m_lastLoadMutex) and the model's two atomic flags. The last report at quitting has a
// thread of its own (m_lastReportThread), which shares the same. Destruction stops all
// three promptly (every sleep and wait is interruptible) and joins them.
class ControllerEquipmentAlarm : public IControlBase
{
    Q_OBJECT
public:
    static constexpr int Kind = kindOf(ReplyKind::Alarm);
    static constexpr int ResourcePeriodMs = 5000;
    static constexpr int PortPeriodMs = 10000;
    static constexpr int CpuWindowMs = HostSampler::CpuWindowMs;
    // How often a paused reporter looks again.
    static constexpr int PausedPollMs = 100;

    // Where the reporters read the host (tests point them at recorded trees).
    using Sources = HostSampler::Sources;

    explicit ControllerEquipmentAlarm(const LinkMap &links, QObject *parent = nullptr);
    ControllerEquipmentAlarm(const LinkMap &links, const Sources &sources, QObject *parent = nullptr);
    ~ControllerEquipmentAlarm() override;

    QString targetPort() const;
    bool reportersRunning() const { return m_started; }

    // The program is closing (alarmDisabled is set): sends one last resource report with
    // the CPU, GPU and memory checks off, so the chassis stops judging the host's load,
    // and waits until it has left for the port. Runs on a thread of its own and returns at
    // once; signal_LastReportDone follows within about timeoutMs, whatever happens. It
    // waits for the pause of a user operation to end and for the device link, but never
    // beyond timeoutMs, and sends nothing to a link that is not in normal mode. The load
    // figures are those of the last resource cycle (no new CPU window). Once per
    // controller; a second call only signals again.
    void sendLastReport(int timeoutMs);

signals:
    // sent: the last report was written to the port.
    void signal_LastReportDone(bool sent);

public slots:
    void readDeviceData(int code, QString text) override;
    // Starts both reporters (once).
    void writeDeviceData(int code, QString text) override;
    void readDeviceInfo(int code, const QString &text) override;
    void writeDeviceInfo(int code, const QString &text) override;

protected slots:
    void onReceiveData(CommonType::ST_CmdType type, QByteArray contents) override;
    void onReceiveEMBData(CommonType::ST_CmdType type, UnPackgePara para) override;

private:
    void resourceLoop();
    void portLoop();
    // Waits for the device link (until the deadline, when one is given) and takes it; false
    // when the time ran out or a stop came first.
    bool takeLink(std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
    void releaseLink();
    // False when stopped during the sleep.
    bool sleepFor(int ms);
    // True once alarmPaused is clear; false when stopped while waiting.
    bool waitWhilePaused();
    void send(quint32 command, const QByteArray &payload);
    void setTargetPort(const QString &portName);
    // The last report's thread: true when the report was written to the port.
    bool lastReport(std::chrono::steady_clock::time_point deadline);

    std::unique_ptr<hm::performance::HMPerformanceLibrary> m_performance;
    // The resource thread owns the sampler's resource figures and its name lookup; the
    // port thread uses only its stateless inputs-and-ports sample.
    HostSampler m_sampler;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_started{false};
    std::mutex m_sleepMutex;
    std::condition_variable m_sleepCv;
    std::thread m_resourceThread;
    std::thread m_portThread;
    mutable std::mutex m_targetMutex;
    QString m_targetPort;
    // The load the resource thread measured last, for the last report.
    struct Load
    {
        int cpu = 0;
        int gpu = 0;
        int memory = 0;
        int disk = 0;
        std::vector<std::string> addressParts;
    };
    std::mutex m_lastLoadMutex;
    Load m_lastLoad;
    std::atomic<bool> m_lastReportStarted{false};
    std::thread m_lastReportThread;
};
