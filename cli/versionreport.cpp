#include "cli/versionreport.h"

#include "datamodel/cardcatalogue.h"
#include "systemcontrol/shared/commontype.h"

#include <QJsonArray>

namespace {

QString orUnknown(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// The microcontroller part of a card whose board sits in its bootloader.
bool stuckMcu(const ProgramInfo &card, int part)
{
    return card.mcuInBootloader() && (part == CommonType::MCU || part == CommonType::MCU1);
}

} // namespace

QString VersionReport::needsFirmwareText()
{
    return QStringLiteral("in bootloader \u2014 needs its firmware");
}

QString VersionReport::text(const QString &portName, const QList<ProgramInfo> &cards)
{
    QString out;
    out += QStringLiteral("port: %1\n").arg(portName);
    for (const ProgramInfo &card : cards) {
        out += QStringLiteral("%1 (%2, type %3, slot %4)\n")
                   .arg(CardCatalogue::displayName(card.cardType(), card.slot()),
                        CardCatalogue::tag(card.cardType()))
                   .arg(card.cardType())
                   .arg(card.slot());
        for (int part : CardCatalogue::partsOfGroup(card.partGroup())) {
            if (stuckMcu(card, part)) {
                out += QStringLiteral("  %1  %2\n")
                           .arg(CardCatalogue::partName(part), -5)
                           .arg(VersionReport::needsFirmwareText());
                continue;
            }
            out += QStringLiteral("  %1  %2  %3\n")
                       .arg(CardCatalogue::partName(part), -5)
                       .arg(orUnknown(card.version(part)), -16)
                       .arg(orUnknown(card.date(part)));
        }
    }
    return out;
}

QJsonObject VersionReport::json(const QString &portName, const QList<ProgramInfo> &cards)
{
    QJsonArray cardArray;
    for (const ProgramInfo &card : cards) {
        QJsonArray parts;
        for (int part : CardCatalogue::partsOfGroup(card.partGroup())) {
            QJsonObject entry{{QStringLiteral("part"), CardCatalogue::partName(part)},
                              {QStringLiteral("version"), card.version(part)},
                              {QStringLiteral("date"), card.date(part)}};
            // Only a part in that state carries it.
            if (stuckMcu(card, part))
                entry.insert(QStringLiteral("state"), VersionReport::needsFirmwareText());
            parts.append(entry);
        }
        cardArray.append(
            QJsonObject{{QStringLiteral("type"), card.cardType()},
                        {QStringLiteral("name"), CardCatalogue::displayName(card.cardType(), card.slot())},
                        {QStringLiteral("tag"), CardCatalogue::tag(card.cardType())},
                        {QStringLiteral("slot"), card.slot()},
                        {QStringLiteral("port"), card.portName()},
                        {QStringLiteral("inBootloader"), card.mcuInBootloader()},
                        {QStringLiteral("parts"), parts}});
    }
    return QJsonObject{{QStringLiteral("port"), portName}, {QStringLiteral("cards"), cardArray}};
}
