// The program's configuration and language files on any bytes: Config.ini as the
// program configuration, the user's settings and the package key read it, and the
// language file reader. Reading never changes the file; values come out in range; the
// same bytes read at another path give the same values. Every input is written to a path
// of its own and removed afterwards: QSettings keeps what it read of a file and reads it
// again only when the file's size or time stamp changed, so a rewritten file of the same
// size could be read from that cache.
#include "fuzz/support/fuzzsupport.h"

#include "common/languagetable.h"
#include "datamodel/inforofconfig.h"
#include "datamodel/usersettings.h"
#include "package/packagekey.h"

#include <QDir>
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

// A new file in the scratch folder for this input.
QString freshPath(const QString &suffix)
{
    static int counter = 0;
    return QDir(FuzzSupport::scratchFolder()).filePath(QStringLiteral("input-%1%2").arg(++counter).arg(suffix));
}

QString writeFresh(const QString &suffix, const QByteArray &bytes)
{
    const QString path = freshPath(suffix);
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    return path;
}

// Everything the program reads of a configuration file, as text, for comparing two reads.
QStringList valuesOf(const QString &path)
{
    QStringList values;
    const InforOfConfig config(path);
    // The reply time limit stays within 500 ms .. 300 s; a warning names the limit used.
    const int timeout = config.timeout();
    FUZZ_CHECK(timeout >= 500 && timeout <= 300000);
    const QString warning = config.timeoutWarning();
    if (!warning.isEmpty())
        FUZZ_CHECK(warning.contains(QString::number(timeout)));
    values << QString::number(timeout) << warning << config.versionLabel();
    for (const char *key : {"OUTPUT_DVI_SL", "Component/OUTPUT_HDMI_SL", "Other/OUTPUT_DVI_SL"})
        values << QString::number(config.componentEnabled(QLatin1String(key)));
    values << InforOfConfig::languageSetting(path);
    const QByteArray key = PackageKey::fromConfig(path);
    FUZZ_CHECK(key.isEmpty() || key.size() == 32);
    values << QString::fromLatin1(key.toHex());
    const InforOfConfig::Device device = InforOfConfig::deviceOf(path);
    for (const QString &port : device.ports)
        FUZZ_CHECK(!port.trimmed().isEmpty());
    values << device.ports << device.portDescriptions << device.adapter << device.adapterMarker;
    values << QString::number(config.traceFrames()) << QString::number(config.producerMode());
    UserSettings user(path);
    for (auto measure : {UserSettings::Measure::Cpu, UserSettings::Measure::Gpu, UserSettings::Measure::Memory}) {
        const UserSettings::Alarm own = user.alarm(measure);
        // What the reports send stays within the alarm page's limits, whatever the file holds.
        const UserSettings::Alarm fallback = UserSettings::programDefault(measure, path);
        const UserSettings::Alarm sent = user.alarm(measure, fallback);
        FUZZ_CHECK(sent.normal >= 0 && sent.normal <= 100);
        FUZZ_CHECK(sent.level >= qMin(sent.normal + 1, 100) && sent.level <= 100);
        values << QStringLiteral("%1 %2 %3 %4 %5 %6")
                      .arg(own.check)
                      .arg(own.normal)
                      .arg(own.level)
                      .arg(sent.check)
                      .arg(sent.normal)
                      .arg(sent.level);
    }
    return values;
}

void readConfiguration(const QByteArray &bytes)
{
    const QString path = writeFresh(QStringLiteral(".ini"), bytes);
    const QStringList values = valuesOf(path);
    FUZZ_CHECK(contentsOf(path) == bytes);
    // The same bytes elsewhere read the same.
    const QString again = writeFresh(QStringLiteral(".ini"), bytes);
    FUZZ_CHECK(valuesOf(again) == values);
    QFile::remove(path);
    QFile::remove(again);
}

void readLanguage(const QByteArray &bytes)
{
    const QString path = writeFresh(QStringLiteral("-Language.xml"), bytes);
    const QMap<QString, QString> texts = LanguageTable::load(path);
    LanguageTable table;
    table.fill(texts);
    for (const QString &key : LanguageTable::keys())
        FUZZ_CHECK(table.text(key) == texts.value(key));
    FUZZ_CHECK(contentsOf(path) == bytes);
    QFile::remove(path);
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
