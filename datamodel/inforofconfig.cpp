/*
 * Reads the program's INI configuration once, at construction, into plain fields, and offers
 * static readers that open the file afresh for one group. readDevice and readProducerMode serve
 * both the constructor and the static readers, so both interpret those keys alike. The reply time
 * limit is stored as written. It is brought into range only when read through timeout() or
 * timeoutWarning(), which both use clampTimeout. componentEnabled exposes the six component flags
 * by key name.
 */
#include "datamodel/inforofconfig.h"

#include "datamodel/settingvalue.h"
#include "systemcomm/portcandidates.h"

#include <QFileInfo>
#include <QSettings>
#include <QtDebug>

namespace {

// Key names are plain ASCII literals from Key, so a Latin-1 view is exact.
QString key(const char *name)
{
    return QLatin1String(name);
}

// QSettings reads "a, b" as a list and "a" as a single string; both become a list of
// trimmed, non-empty entries.
QStringList cleanList(const QVariant &value)
{
    // Example: entries " COM3 " and "" give just "COM3".
    QStringList out;
    for (const QString &entry : value.toStringList()) {
        const QString trimmed = entry.trimmed();
        if (!trimmed.isEmpty())
            out.append(trimmed);
    }
    return out;
}

// A text value as written: an unquoted value with a comma comes back from QSettings as a
// list (a socket path or a marker may hold one).
QString rawText(const QSettings &settings, const char *name)
{
    const QVariant value = settings.value(key(name));
    // An unquoted value holding a comma arrives as a list and is joined back with single commas.
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

InforOfConfig::Device readDevice(const QSettings &settings)
{
    using Key = InforOfConfig::Key;
    InforOfConfig::Device device;
    // Only an absent key takes the default descriptions; a key present but empty gives an empty
    // list.
    device.portDescriptions = settings.contains(key(Key::PortDescriptions))
                                  ? cleanList(settings.value(key(Key::PortDescriptions)))
                                  : PortCandidates::defaultDescriptions();
    device.ports = cleanList(settings.value(key(Key::Ports)));
    device.adapter = rawText(settings, Key::Adapter);
    device.adapterMarker = rawText(settings, Key::AdapterMarker);
    return device;
}

bool readProducerMode(const QSettings &settings)
{
    // Only the number 1 turns the mode on; a non-numeric value converts to 0 and leaves it off.
    return settings.value(key(InforOfConfig::Key::ProducerMode)).toInt() == 1;
}

} // namespace

InforOfConfig::InforOfConfig(QObject *parent) : InforOfConfig(defaultPath(), parent) {}

InforOfConfig::InforOfConfig(const QString &filePath, QObject *parent) : QObject(parent)
{
    // Everything is read once here; later edits to the file do not reach this instance.
    read(filePath);
}

InforOfConfig &InforOfConfig::operator=(const InforOfConfig &other)
{
    if (this == &other)
        return *this;
    // Only the value fields are copied; parent and object name stay, since a QObject cannot be
    // copied.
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
    m_device = other.m_device;
    m_traceFrames = other.m_traceFrames;
    m_producerMode = other.m_producerMode;
    return *this;
}

void InforOfConfig::read(const QString &filePath)
{
    // QSettings reads a missing file as one without keys, which is exactly the fallback
    // the program wants; the log line only helps when a copied folder lost its Config.
    if (!QFileInfo::exists(filePath))
        qWarning() << "program configuration not found:" << filePath;
    // A missing file reads with no keys, so every value below takes its fallback.
    const QSettings settings(filePath, QSettings::IniFormat);

    m_versionMajor = settings.value(key(Key::VersionMajor)).toString();
    m_versionMinor = settings.value(key(Key::VersionMinor)).toString();
    m_versionRelease = settings.value(key(Key::VersionRelease)).toString();
    m_versionSuffix = settings.value(key(Key::VersionSuffix)).toString();

    m_inputSdlHdmiSl = SettingValue::boolSetting(settings, key(Key::InputSdlHdmiSl), false);
    m_inputSdiHdmi4k = SettingValue::boolSetting(settings, key(Key::InputSdiHdmi4k), false);
    m_outputDviSl = SettingValue::boolSetting(settings, key(Key::OutputDviSl), false);
    m_outputHdmiSl = SettingValue::boolSetting(settings, key(Key::OutputHdmiSl), false);
    m_outputSdiSl = SettingValue::boolSetting(settings, key(Key::OutputSdiSl), false);
    m_outputDpHdmi4k = SettingValue::boolSetting(settings, key(Key::OutputDpHdmi4k), false);

    // The raw value is kept so timeout() can clamp it and timeoutWarning() can name it; the
    // warning is logged once per read.
    m_timeout = settings.value(key(Key::Timeout)).toInt();
    const QString timeoutNote = timeoutWarning();
    if (!timeoutNote.isEmpty())
        qWarning().noquote() << timeoutNote;

    m_cpuCheck = SettingValue::boolSetting(settings, key(Key::CpuCheck), false);
    m_cpuNormal = settings.value(key(Key::CpuNormal)).toInt();
    m_cpuLevel = settings.value(key(Key::CpuLevel)).toInt();
    m_gpuCheck = SettingValue::boolSetting(settings, key(Key::GpuCheck), false);
    m_gpuNormal = settings.value(key(Key::GpuNormal)).toInt();
    m_gpuLevel = settings.value(key(Key::GpuLevel)).toInt();
    m_memoryCheck = SettingValue::boolSetting(settings, key(Key::MemoryCheck), false);
    m_memoryNormal = settings.value(key(Key::MemoryNormal)).toInt();
    m_memoryLevel = settings.value(key(Key::MemoryLevel)).toInt();

    // These use the same helpers as producerModeOf and deviceOf, so the instance and the static
    // readers agree.
    m_producerMode = readProducerMode(settings);
    m_device = readDevice(settings);
    m_traceFrames = SettingValue::boolSetting(settings, key(Key::TraceFrames), false);
}

InforOfConfig::Device InforOfConfig::deviceOf(const QString &configPath)
{
    const QSettings settings(configPath, QSettings::IniFormat);
    return readDevice(settings);
}

bool InforOfConfig::producerModeOf(const QString &configPath)
{
    const QSettings settings(configPath, QSettings::IniFormat);
    return readProducerMode(settings);
}

QString InforOfConfig::packageKeyOf(const QString &configPath, bool *readable)
{
    const QSettings settings(configPath, QSettings::IniFormat);
    if (readable)
        *readable = settings.status() == QSettings::NoError;
    return settings.value(key(Key::PackageKey)).toString().trimmed();
}

InforOfConfig::PackageTrustSettings InforOfConfig::packageTrustOf(const QString &configPath)
{
    PackageTrustSettings trust;
    // A path that is not a regular file returns the defaults with fileFound false, so a missing
    // file can be told apart from one without these keys.
    if (!QFileInfo(configPath).isFile())
        return trust;
    trust.fileFound = true;
    QSettings settings(configPath, QSettings::IniFormat);
    // Key names are UTF-8, as kestrel-pack writes them.
    settings.setIniCodec("UTF-8");
    const QVariant allow = settings.value(key(Key::AllowUnsigned));
    // isValid separates an absent key from a present value, even an empty one.
    if (allow.isValid()) {
        trust.allowUnsignedSet = true;
        // A present value toBool cannot read leaves allowUnsigned false and keeps its description
        // for a message.
        if (const std::optional<bool> value = SettingValue::toBool(allow)) {
            trust.allowUnsignedValid = true;
            trust.allowUnsigned = *value;
        } else {
            trust.allowUnsignedText = SettingValue::describe(allow);
        }
    }
    // QSettings gives a comma-separated value as a list and a single entry as a string.
    for (const QString &entry : settings.value(key(Key::TrustedKeys)).toStringList()) {
        // Blank entries are dropped; the others are kept untrimmed.
        if (!entry.trimmed().isEmpty())
            trust.trustedKeys.append(entry);
    }
    return trust;
}

QString InforOfConfig::versionLabel() const
{
    // Example: major "1", minor "2", release "3" and suffix "b" give the prefix followed by
    // "V1.2.3.b"; without a suffix it ends at "V1.2.3".
    QString label = QStringLiteral("Kestrel V") + m_versionMajor + QLatin1Char('.') + m_versionMinor +
                    QLatin1Char('.') + m_versionRelease;
    if (!m_versionSuffix.isEmpty())
        label += QLatin1Char('.') + m_versionSuffix;
    return label;
}

bool InforOfConfig::componentEnabled(const QString &name) const
{
    // Example: "/OUTPUT_DVI_SL" and "OUTPUT_DVI_SL" both become "Component/OUTPUT_DVI_SL"; the
    // comparison below is case-sensitive.
    QString full = name;
    if (full.startsWith(QLatin1Char('/')))
        full.remove(0, 1);
    const QLatin1String group("Component/");
    if (!full.startsWith(group))
        full.prepend(group);

    const struct
    {
        const char *key;
        bool value;
    } components[] = {
        {Key::InputSdlHdmiSl, m_inputSdlHdmiSl}, {Key::InputSdiHdmi4k, m_inputSdiHdmi4k},
        {Key::OutputDviSl, m_outputDviSl},       {Key::OutputHdmiSl, m_outputHdmiSl},
        {Key::OutputSdiSl, m_outputSdiSl},       {Key::OutputDpHdmi4k, m_outputDpHdmi4k},
    };
    // A key not among the six, including one from another group, gives false.
    for (const auto &component : components) {
        if (full == QLatin1String(component.key))
            return component.value;
    }
    return false;
}

QString InforOfConfig::languageSetting(const QString &configPath)
{
    const QSettings settings(configPath, QSettings::IniFormat);
    return settings.value(key(Key::Language)).toString();
}

int InforOfConfig::clampTimeout(int raw, QString *warning)
{
    if (warning)
        warning->clear();
    // Zero, which also stands for a missing or non-numeric key, gives 2000 ms and no warning.
    if (raw == 0)
        return TimeoutDefaultMs;
    // Example: 100 and -1 become 500 and 400000 becomes 300000, each with a warning; 5000 passes
    // unchanged with the warning left empty.
    const int limit = qBound(TimeoutFloorMs, raw, TimeoutCeilingMs);
    // Example warning: "TimeOut/timeout=100 is below the shortest reply limit of 500 ms; 500 ms is
    // used instead".
    if (limit != raw && warning) {
        *warning = QStringLiteral("%1=%2 is %3 %4 ms; %5 ms is used instead")
                       .arg(key(Key::Timeout))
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
    // Going through clampTimeout keeps this warning in step with the limit timeout() returns.
    clampTimeout(m_timeout, &warning);
    return warning;
}
