#include "cli/upgradeplanreport.h"

#include "datamodel/cardcatalogue.h"

#include <QJsonObject>

namespace {

const QString Unknown = QStringLiteral("unknown");

QString orUnknown(const QString &text)
{
    return text.isEmpty() ? Unknown : text;
}

// Whole seconds, at least 1: "about 14 s".
QString seconds(qint64 ms)
{
    return ms < 0 ? QStringLiteral("?")
                  : QStringLiteral("about %1 s").arg(qMax<qint64>((ms + 500) / 1000, 1));
}

} // namespace

QString UpgradePlanReport::text(const QString &portName, const QList<Row> &rows, qint64 restartMs)
{
    QString out = QStringLiteral("plan for %1 (estimated from the line rate and the number of blocks):\n")
                      .arg(portName);
    out += QStringLiteral("  %1  %2  %3  %4  %5\n")
               .arg(QStringLiteral("part"), -5)
               .arg(QStringLiteral("installed"), -16)
               .arg(QStringLiteral("package"), -16)
               .arg(QStringLiteral("size"), -14)
               .arg(QStringLiteral("time"));
    qint64 total = restartMs;
    for (const Row &row : rows) {
        QString notes;
        if (row.older)
            notes += QStringLiteral("  older");
        if (row.package.isEmpty())
            notes += QStringLiteral("  restart not checked (no version in the package)");
        const QString line =
            QStringLiteral("  %1  %2  %3  %4  %5%6")
                .arg(CardCatalogue::partName(row.partType), -5)
                .arg(orUnknown(row.installed), -16)
                .arg(orUnknown(row.package), -16)
                .arg(row.bytes < 0 ? QStringLiteral("unreadable") : QStringLiteral("%1 bytes").arg(row.bytes),
                     -14)
                .arg(seconds(row.estimateMs), -10)
                .arg(notes);
        // No blanks at the end of a line without notes.
        int end = line.size();
        while (end > 0 && line.at(end - 1) == QLatin1Char(' '))
            --end;
        out += line.left(end) + QLatin1Char('\n');
        total += qMax<qint64>(row.estimateMs, 0);
    }
    out += QStringLiteral("  total %1, with the equipment's restart and the version check\n")
               .arg(seconds(total));
    return out;
}

QJsonArray UpgradePlanReport::json(const QList<Row> &rows)
{
    QJsonArray list;
    for (const Row &row : rows) {
        list.append(QJsonObject{
            {QStringLiteral("part"), CardCatalogue::partName(row.partType)},
            {QStringLiteral("installed"), row.installed.isEmpty() ? QJsonValue() : QJsonValue(row.installed)},
            {QStringLiteral("package"), row.package.isEmpty() ? QJsonValue() : QJsonValue(row.package)},
            {QStringLiteral("bytes"), row.bytes < 0 ? QJsonValue() : QJsonValue(double(row.bytes))},
            {QStringLiteral("estimatedSeconds"),
             row.estimateMs < 0 ? QJsonValue() : QJsonValue(double(row.estimateMs) / 1000.0)},
            {QStringLiteral("older"), row.older},
            {QStringLiteral("versionCheck"),
             row.package.isEmpty() ? QStringLiteral("not checked") : QStringLiteral("checked")}});
    }
    return list;
}

QStringList UpgradePlanReport::olderParts(const QList<Row> &rows)
{
    QStringList parts;
    for (const Row &row : rows) {
        if (row.older)
            parts << CardCatalogue::partName(row.partType);
    }
    return parts;
}

QString UpgradePlanReport::olderText(const QList<Row> &rows)
{
    QStringList parts;
    for (const Row &row : rows) {
        if (row.older)
            parts << QStringLiteral("%1 (%2 below the installed %3)")
                         .arg(CardCatalogue::partName(row.partType), row.package, row.installed);
    }
    return parts.join(QStringLiteral(", "));
}
