/*
 * Turns the description's image map into PackageEntry values. fromDescription walks the map in key
 * order, so entries come out sorted by file name, and fills each entry's path, card type, part
 * type, hash and version. partTypeOfFileName picks the part type from substrings of the name.
 */
#include "package/packageentry.h"

#include "datamodel/cardcatalogue.h"
#include "systemcontrol/shared/commontype.h"

#include <QDir>

int PackageEntry::partTypeOfFileName(const QString &fileName)
{
    static const struct
    {
        const char *text;
        int partType;
    } rules[] = {
        {"MCU", CommonType::MCU},   {"FPGA", CommonType::FPGA}, {"IC_00", CommonType::IC1},
        {"IC_01", CommonType::IC2}, {"IC_02", CommonType::IC3},
    };
    // First match in table order wins: "MCU_FPGA.dat" gives MCU, and "IC_001.dat" matches "IC_00",
    // giving IC1.
    for (const auto &rule : rules) {
        if (fileName.contains(QLatin1String(rule.text)))
            return rule.partType;
    }
    return CommonType::Unknow;
}

QList<PackageEntry> PackageEntry::fromDescription(const QMap<QString, QString> &files,
                                                  const QString &descriptionFolder,
                                                  const QMap<QString, QString> &hashes,
                                                  const QMap<QString, QString> &versions)
{
    QList<PackageEntry> entries;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        PackageEntry entry;
        entry.moduleCode = it.value();
        // Folder "/pkg" and "a.dat" give "/pkg/a.dat", with backslashes on Windows.
        entry.filePath = QDir::toNativeSeparators(descriptionFolder + QLatin1Char('/') + it.key());
        entry.cardType = CardCatalogue::OutputUnit;
        entry.partType = partTypeOfFileName(it.key());
        // A file absent from hashes or versions gets an empty string, meaning none.
        entry.sha256 = hashes.value(it.key());
        entry.version = versions.value(it.key());
        entries.append(entry);
    }
    return entries;
}
