#pragma once

#include "common/appfolders.h"

#include <QObject>
#include <QString>

// The program configuration ("./Config/Config.ini" in the program folder), read once at
// construction; the program never writes it, and later edits take effect at the next start.
// A missing or unreadable file reads like an empty one: texts empty, flags false, numbers 0.
// Owned by ControlDataModel; built on the GUI thread and only read afterwards.
//
// Other groups of the same file are read where they are used, with QSettings:
//  - "OptLan/language": languageSetting() below;
//  - "ProducerCustomer/produce": the main window (1 = producer mode);
//  - "Device/portDescriptions", "Device/ports": unquoted comma-separated lists, which
//    QSettings hands out as a QStringList (a single entry as a QString); read them with
//    value(...).toStringList() and drop empty entries ("ports=" gives one empty text);
//  - "Device/adapter": "ftdi" or "sim:<socket path>".
class InforOfConfig : public QObject
{
    Q_OBJECT
public:
    static QString defaultPath() { return AppFolders::programConfigFile(); }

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
};
