#include "datamodel/inforofconfig.h"

#include "datamodel/settingvalue.h"

#include <QFileInfo>
#include <QSettings>
#include <QtDebug>

InforOfConfig::InforOfConfig(QObject *parent) : InforOfConfig(defaultPath(), parent) {}

InforOfConfig::InforOfConfig(const QString &filePath, QObject *parent) : QObject(parent)
{
    read(filePath);
}

InforOfConfig &InforOfConfig::operator=(const InforOfConfig &other)
{
    if (this == &other)
        return *this;
    m_versionMajor = other.m_versionMajor;
    m_versionMinor = other.m_versionMinor;
    m_versionRelease = other.m_versionRelease;
    m_versionSuffix = other.m_versionSuffix;
    m_inputSdlHdmiSl = other.m_inputSdlHdmiSl;
    m_inputSdiHdmi4k = other.m_inputSdiHdmi4k;
    m_outputDviSl = other.m_outputDviSl;
    m_outputHdmiSl = other.m_outputHdmiSl;
    m_outputSdiSl = other.m_outputSdiSl;
    m_outputDpHdmi4k = other.m_outputDpHdmi4k;
    m_timeout = other.m_timeout;
    m_cpuCheck = other.m_cpuCheck;
    m_cpuNormal = other.m_cpuNormal;
    m_cpuLevel = other.m_cpuLevel;
    m_gpuCheck = other.m_gpuCheck;
    m_gpuNormal = other.m_gpuNormal;
    m_gpuLevel = other.m_gpuLevel;
    m_memoryCheck = other.m_memoryCheck;
    m_memoryNormal = other.m_memoryNormal;
    m_memoryLevel = other.m_memoryLevel;
    return *this;
}

void InforOfConfig::read(const QString &filePath)
{
    // QSettings reads a missing file as one without keys, which is exactly the fallback
    // the program wants; the log line only helps when a copied folder lost its Config.
    if (!QFileInfo::exists(filePath))
        qWarning() << "program configuration not found:" << filePath;
    const QSettings settings(filePath, QSettings::IniFormat);

    m_versionMajor = settings.value(QStringLiteral("Version/version_major")).toString();
    m_versionMinor = settings.value(QStringLiteral("Version/version_minor")).toString();
    m_versionRelease = settings.value(QStringLiteral("Version/version_release")).toString();
    m_versionSuffix = settings.value(QStringLiteral("Version/version_suffix")).toString();

    m_inputSdlHdmiSl =
        SettingValue::boolSetting(settings, QStringLiteral("Component/INPUT_SDL_HDMI_SL"), false);
    m_inputSdiHdmi4k =
        SettingValue::boolSetting(settings, QStringLiteral("Component/INPUT_SDI_HDMI_4K"), false);
    m_outputDviSl = SettingValue::boolSetting(settings, QStringLiteral("Component/OUTPUT_DVI_SL"), false);
    m_outputHdmiSl = SettingValue::boolSetting(settings, QStringLiteral("Component/OUTPUT_HDMI_SL"), false);
    m_outputSdiSl = SettingValue::boolSetting(settings, QStringLiteral("Component/OUTPUT_SDI_SL"), false);
    m_outputDpHdmi4k =
        SettingValue::boolSetting(settings, QStringLiteral("Component/OUTPUT_DP_HDMI_4K"), false);

    m_timeout = settings.value(QStringLiteral("TimeOut/timeout")).toInt();
    const QString timeoutNote = timeoutWarning();
    if (!timeoutNote.isEmpty())
        qWarning().noquote() << timeoutNote;

    m_cpuCheck = SettingValue::boolSetting(settings, QStringLiteral("CPU/check"), false);
    m_cpuNormal = settings.value(QStringLiteral("CPU/normal")).toInt();
    m_cpuLevel = settings.value(QStringLiteral("CPU/level")).toInt();
    m_gpuCheck = SettingValue::boolSetting(settings, QStringLiteral("GPU/check"), false);
    m_gpuNormal = settings.value(QStringLiteral("GPU/normal")).toInt();
    m_gpuLevel = settings.value(QStringLiteral("GPU/level")).toInt();
    m_memoryCheck = SettingValue::boolSetting(settings, QStringLiteral("Memory/check"), false);
    m_memoryNormal = settings.value(QStringLiteral("Memory/normal")).toInt();
    m_memoryLevel = settings.value(QStringLiteral("Memory/level")).toInt();
}

QString InforOfConfig::versionLabel() const
{
    QString label = QStringLiteral("Kestrel V") + m_versionMajor + QLatin1Char('.') + m_versionMinor +
                    QLatin1Char('.') + m_versionRelease;
    if (!m_versionSuffix.isEmpty())
        label += QLatin1Char('.') + m_versionSuffix;
    return label;
}

bool InforOfConfig::componentEnabled(const QString &key) const
{
    QString name = key;
    if (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    const QLatin1String group("Component/");
    if (name.startsWith(group))
        name.remove(0, group.size());

    if (name == QLatin1String("INPUT_SDL_HDMI_SL"))
        return m_inputSdlHdmiSl;
    if (name == QLatin1String("INPUT_SDI_HDMI_4K"))
        return m_inputSdiHdmi4k;
    if (name == QLatin1String("OUTPUT_DVI_SL"))
        return m_outputDviSl;
    if (name == QLatin1String("OUTPUT_HDMI_SL"))
        return m_outputHdmiSl;
    if (name == QLatin1String("OUTPUT_SDI_SL"))
        return m_outputSdiSl;
    if (name == QLatin1String("OUTPUT_DP_HDMI_4K"))
        return m_outputDpHdmi4k;
    return false;
}

QString InforOfConfig::languageSetting(const QString &configPath)
{
    const QSettings settings(configPath, QSettings::IniFormat);
    return settings.value(QStringLiteral("OptLan/language")).toString();
}

int InforOfConfig::clampTimeout(int raw, QString *warning)
{
    if (warning)
        warning->clear();
    if (raw == 0)
        return TimeoutDefaultMs;
    const int limit = qBound(TimeoutFloorMs, raw, TimeoutCeilingMs);
    if (limit != raw && warning) {
        *warning = QStringLiteral("TimeOut/timeout=%1 is %2 %3 ms; %4 ms is used instead")
                       .arg(raw)
                       .arg(raw < TimeoutFloorMs ? QStringLiteral("below the shortest reply limit of")
                                                 : QStringLiteral("above the longest reply limit of"))
                       .arg(limit)
                       .arg(limit);
    }
    return limit;
}

QString InforOfConfig::timeoutWarning() const
{
    QString warning;
    clampTimeout(m_timeout, &warning);
    return warning;
}
