#pragma once

#include "common/appfolders.h"

#include <QObject>
#include <QString>
#include <QStringList>

// The program configuration ("./Config/Config.ini" in the program folder, or the file
// KESTREL_CONFIG names): the one place that knows its keys, reads them and checks their
// values. The program never writes it, and later edits take effect at the next start.
// A missing or unreadable file reads like an empty one: texts empty, flags false, numbers 0,
// lists at their defaults.
// The instance owned by ControlDataModel is built on the GUI thread and only read afterwards;
// the control core hands the values the link and the adapters need down to them. The static
// readers below read one group afresh (any thread), for callers that run before the data
// models exist or that must see the file as it is now.
class InforOfConfig : public QObject
{
    Q_OBJECT
public:
    static QString defaultPath() { return AppFolders::programConfigFile(); }

    // Every key of the program configuration ("group/key").
    struct Key
    {
        static constexpr char Language[] = "OptLan/language";
        static constexpr char VersionMajor[] = "Version/version_major";
        static constexpr char VersionMinor[] = "Version/version_minor";
        static constexpr char VersionRelease[] = "Version/version_release";
        static constexpr char VersionSuffix[] = "Version/version_suffix";
        static constexpr char InputSdlHdmiSl[] = "Component/INPUT_SDL_HDMI_SL";
        static constexpr char InputSdiHdmi4k[] = "Component/INPUT_SDI_HDMI_4K";
        static constexpr char OutputDviSl[] = "Component/OUTPUT_DVI_SL";
        static constexpr char OutputHdmiSl[] = "Component/OUTPUT_HDMI_SL";
        static constexpr char OutputSdiSl[] = "Component/OUTPUT_SDI_SL";
        static constexpr char OutputDpHdmi4k[] = "Component/OUTPUT_DP_HDMI_4K";
        static constexpr char Timeout[] = "TimeOut/timeout";
        static constexpr char CpuCheck[] = "CPU/check";
        static constexpr char CpuNormal[] = "CPU/normal";
        static constexpr char CpuLevel[] = "CPU/level";
        static constexpr char GpuCheck[] = "GPU/check";
        static constexpr char GpuNormal[] = "GPU/normal";
        static constexpr char GpuLevel[] = "GPU/level";
        static constexpr char MemoryCheck[] = "Memory/check";
        static constexpr char MemoryNormal[] = "Memory/normal";
        static constexpr char MemoryLevel[] = "Memory/level";
        static constexpr char ProducerMode[] = "ProducerCustomer/produce";
        static constexpr char PortDescriptions[] = "Device/portDescriptions";
        static constexpr char Ports[] = "Device/ports";
        static constexpr char Adapter[] = "Device/adapter";
        static constexpr char AdapterMarker[] = "Device/adapterMarker";
        static constexpr char TraceFrames[] = "Log/traceFrames";
        static constexpr char PackageKey[] = "Package/key";
        static constexpr char AllowUnsigned[] = "Package/allowUnsigned";
        static constexpr char TrustedKeys[] = "Package/trustedKeys";
    };

    // The "Device" group: which ports may lead to the chassis and which adapter restarts it.
    struct Device
    {
        // "portDescriptions": PortCandidates::defaultDescriptions() when the key is absent.
        QStringList portDescriptions;
        // "ports": the ports listed by path, empty entries dropped.
        QStringList ports;
        // "adapter" as written ("ftdi", "sim:<socket path>", empty when absent); unquoted
        // commas come back joined with ",".
        QString adapter;
        // "adapterMarker" as written (FtdiEeprom checks it); empty when absent.
        QString adapterMarker;
    };

    // The "Package" group's signing trust, read as UTF-8.
    struct PackageTrustSettings
    {
        bool fileFound = false;
        // "allowUnsigned": absent, a boolean, or a value that is none (allowUnsignedValid false,
        // allowUnsignedText the value as written).
        bool allowUnsignedSet = false;
        bool allowUnsignedValid = false;
        bool allowUnsigned = false;
        QString allowUnsignedText;
        // "trustedKeys": the list's entries as written (blank ones dropped).
        QStringList trustedKeys;
    };

    // Reads "./Config/Config.ini" relative to the current directory, which the entry point
    // has made the program folder.
    explicit InforOfConfig(QObject *parent = nullptr);
    explicit InforOfConfig(const QString &filePath, QObject *parent = nullptr);

    // Copies every configuration value; the QObject identity (parent, name) stays.
    InforOfConfig &operator=(const InforOfConfig &other);

    QString versionMajor() const { return m_versionMajor; }
    QString versionMinor() const { return m_versionMinor; }
    QString versionRelease() const { return m_versionRelease; }
    QString versionSuffix() const { return m_versionSuffix; }
    // "Kestrel V1.0.0", with ".<suffix>" only when a suffix is set.
    QString versionLabel() const;

    // Card kinds the firmware tree offers for upgrade.
    bool inputSdlHdmiSl() const { return m_inputSdlHdmiSl; }
    bool inputSdiHdmi4k() const { return m_inputSdiHdmi4k; }
    bool outputDviSl() const { return m_outputDviSl; }
    bool outputHdmiSl() const { return m_outputHdmiSl; }
    bool outputSdiSl() const { return m_outputSdiSl; }
    bool outputDpHdmi4k() const { return m_outputDpHdmi4k; }
    // The same flags by configuration key ("Component/OUTPUT_DVI_SL" or "OUTPUT_DVI_SL"), as
    // the card catalogue names them; false for a key outside the group.
    bool componentEnabled(const QString &key) const;

    // Reply time limit of the upgrade controller in milliseconds: 2000 when the file gives 0
    // or nothing; otherwise the value, brought into [TimeoutFloorMs, TimeoutCeilingMs].
    int timeout() const { return clampTimeout(m_timeout, nullptr); }
    // Why the configured time limit is not used as it stands (names the key and its value),
    // or empty when it is.
    QString timeoutWarning() const;

    // No board answers a bootloader request faster than this for certain; a limit below it
    // only makes a run fail half way, after the erase.
    static constexpr int TimeoutFloorMs = 500;
    // A board silent for this long is gone; a longer limit only hides that.
    static constexpr int TimeoutCeilingMs = 300000;
    static constexpr int TimeoutDefaultMs = 2000;
    // The limit for the configured value raw (0: the default); *warning (when given) gets the
    // reason when raw is brought into range, else an empty text.
    static int clampTimeout(int raw, QString *warning);

    // Initial state of the alarm page (the operator's saved choice lives in UserSettings).
    bool cpuCheck() const { return m_cpuCheck; }
    int cpuNormal() const { return m_cpuNormal; }
    int cpuLevel() const { return m_cpuLevel; }
    bool gpuCheck() const { return m_gpuCheck; }
    int gpuNormal() const { return m_gpuNormal; }
    int gpuLevel() const { return m_gpuLevel; }
    bool memoryCheck() const { return m_memoryCheck; }
    int memoryNormal() const { return m_memoryNormal; }
    int memoryLevel() const { return m_memoryLevel; }

    const Device &device() const { return m_device; }
    // "Log/traceFrames" (off by default): the per-chunk and per-fragment trace lines of the
    // link and its decoder, which get it from the control core.
    bool traceFrames() const { return m_traceFrames; }
    // "ProducerCustomer/produce" is 1.
    bool producerMode() const { return m_producerMode; }

    // The "Device" group of the file at configPath, read afresh.
    static Device deviceOf(const QString &configPath = defaultPath());
    // "ProducerCustomer/produce" of the file at configPath, read afresh.
    static bool producerModeOf(const QString &configPath = defaultPath());
    // "Package/key" of the file at configPath as written (trimmed; empty when missing);
    // *readable (when given) says whether the file parsed as INI.
    static QString packageKeyOf(const QString &configPath, bool *readable = nullptr);
    // The signing trust settings of the file at configPath.
    static PackageTrustSettings packageTrustOf(const QString &configPath);

    // "OptLan/language" of the program configuration, read afresh on each call (the entry
    // point needs it before any data model exists). Empty when missing.
    static QString languageSetting(const QString &configPath = defaultPath());
    // Only the exact text "en" selects English; anything else Chinese.
    static bool isEnglish(const QString &languageSetting) { return languageSetting == QLatin1String("en"); }

private:
    void read(const QString &filePath);

    QString m_versionMajor;
    QString m_versionMinor;
    QString m_versionRelease;
    QString m_versionSuffix;
    bool m_inputSdlHdmiSl = false;
    bool m_inputSdiHdmi4k = false;
    bool m_outputDviSl = false;
    bool m_outputHdmiSl = false;
    bool m_outputSdiSl = false;
    bool m_outputDpHdmi4k = false;
    int m_timeout = 0;
    bool m_cpuCheck = false;
    int m_cpuNormal = 0;
    int m_cpuLevel = 0;
    bool m_gpuCheck = false;
    int m_gpuNormal = 0;
    int m_gpuLevel = 0;
    bool m_memoryCheck = false;
    int m_memoryNormal = 0;
    int m_memoryLevel = 0;
    Device m_device;
    bool m_traceFrames = false;
    bool m_producerMode = false;
};
