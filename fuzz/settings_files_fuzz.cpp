// The program's configuration and language files on any bytes: Config.ini as the
// program configuration, the user's settings and the package key read it, and the
// language file reader. Reading never changes the file; values come out in range.
#include "fuzz/support/fuzzsupport.h"

#include "datamodel/inforofconfig.h"
#include "datamodel/usersettings.h"
#include "languagetable.h"
#include "package/packagekey.h"
#include "systemcomm/portcandidates.h"

#include <QFile>

#include <cstddef>
#include <cstdint>

namespace {

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

void readConfiguration(const QByteArray &bytes)
{
    const QString path = FuzzSupport::writeScratchFile(QStringLiteral("Config.ini"), bytes);
    {
        const InforOfConfig config(path);
        FUZZ_CHECK(config.timeout() != 0);
        config.versionLabel();
        for (const char *key : {"OUTPUT_DVI_SL", "Component/OUTPUT_HDMI_SL", "Other/OUTPUT_DVI_SL"})
            config.componentEnabled(QLatin1String(key));
        InforOfConfig::languageSetting(path);
        const QByteArray key = PackageKey::fromConfig(path);
        FUZZ_CHECK(key.isEmpty() || key.size() == 32);
        for (const QString &port : PortCandidates::configuredPorts(path))
            FUZZ_CHECK(!port.trimmed().isEmpty());
        PortCandidates::configuredDescriptions(path);
        UserSettings user(path);
        for (auto measure :
             {UserSettings::Measure::Cpu, UserSettings::Measure::Gpu, UserSettings::Measure::Memory}) {
            user.alarm(measure);
            // What the reports send stays within the alarm page's limits, whatever the file holds.
            const UserSettings::Alarm fallback = UserSettings::programDefault(measure, path);
            const UserSettings::Alarm sent = user.alarm(measure, fallback);
            FUZZ_CHECK(sent.normal >= 0 && sent.normal <= 100);
            FUZZ_CHECK(sent.level >= qMin(sent.normal + 1, 100) && sent.level <= 100);
        }
    }
    FUZZ_CHECK(contentsOf(path) == bytes);
}

void readLanguage(const QByteArray &bytes)
{
    const QString path = FuzzSupport::writeScratchFile(QStringLiteral("Language.xml"), bytes);
    const QMap<QString, QString> texts = LanguageTable::load(path);
    LanguageTable table;
    table.fill(texts);
    for (const QString &key : LanguageTable::keys())
        FUZZ_CHECK(table.text(key) == texts.value(key));
    FUZZ_CHECK(contentsOf(path) == bytes);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 64 * 1024)
        return -1;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), int(size - 1));
    // First byte even: the rest is a Config.ini; odd: a language file.
    if (data[0] % 2 == 0)
        readConfiguration(rest);
    else
        readLanguage(rest);
    return 0;
}
