#include "selfcheckvalues.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Decimal or 0x hex, at most `limit`.
bool parseNumber(const QString &text, uint limit, uint *value)
{
    bool ok = false;
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        *value = trimmed.mid(2).toUInt(&ok, 16);
    } else {
        *value = trimmed.toUInt(&ok, 10);
    }
    return ok && *value <= limit;
}

// "YYYY/M/D h:m:s:ms"; any numbers that fit their fields, since a faulty unit may
// report nonsense such as all zeros.
bool parseTime(const QString &text, SelfCheckValues::Time *time)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d+)/(\\d+)/(\\d+) (\\d+):(\\d+):(\\d+):(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch()) {
        return false;
    }
    const uint limits[] = {0xFFFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFFFF};
    uint parts[7] = {};
    for (int i = 0; i < 7; ++i) {
        if (!parseNumber(match.captured(i + 1), limits[i], &parts[i])) {
            return false;
        }
    }
    *time = {quint16(parts[0]), quint8(parts[1]), quint8(parts[2]), quint8(parts[3]),
             quint8(parts[4]),  quint8(parts[5]), quint16(parts[6])};
    return true;
}

} // namespace

bool SelfCheckValues::apply(const QString &settings, QString *error)
{
    SelfCheckValues result = *this;
    const struct
    {
        const char *key;
        quint8 *field;
    } bytes[] = {
        {"voltage", &result.supplyVoltage}, {"temperature", &result.temperature},  {"spi", &result.spiFlash},
        {"ics", &result.icStates},          {"fpgatemp", &result.fpgaTemperature}, {"ddr", &result.ddrState}};
    for (const QString &item : settings.split(QLatin1Char(','))) {
        const int equals = item.indexOf(QLatin1Char('='));
        const QString key = item.left(equals).trimmed();
        const QString value = item.mid(equals + 1);
        if (equals < 0) {
            *error = QStringLiteral("--selfcheck needs KEY=VALUE items, not \"%1\"").arg(item);
            return false;
        }
        if (key == QLatin1String("fpgatime")) {
            if (!parseTime(value, &result.fpgaTime)) {
                *error =
                    QStringLiteral("--selfcheck fpgatime needs \"YYYY/M/D h:m:s:ms\", not \"%1\"").arg(value);
                return false;
            }
            continue;
        }
        bool known = false;
        for (const auto &entry : bytes) {
            if (key != QLatin1String(entry.key)) {
                continue;
            }
            known = true;
            uint number = 0;
            if (!parseNumber(value, 0xFF, &number)) {
                *error = QStringLiteral("--selfcheck %1 needs 0..255 (decimal or 0x hex), not \"%2\"")
                             .arg(key, value);
                return false;
            }
            *entry.field = quint8(number);
        }
        if (!known) {
            *error = QStringLiteral("--selfcheck: unknown key \"%1\" (voltage, temperature, spi, ics, "
                                    "fpgatemp, ddr, fpgatime)")
                         .arg(key);
            return false;
        }
    }
    *this = result;
    return true;
}
