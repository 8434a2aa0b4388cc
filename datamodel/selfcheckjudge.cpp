#include "datamodel/selfcheckjudge.h"

namespace {

constexpr int OutputUnit = 13;
constexpr int FourWattCard = 2;
constexpr int MaxTemperature = 80;
constexpr int MaxFpgaTemperature = 95;

// Build times whose numbers are all zero: nothing was reported by the card.
bool zeroTime(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c.isDigit() && c != QLatin1Char('0'))
            return false;
    }
    return true;
}

bool between(double v, double low, double high)
{
    return v >= low && v <= high;
}

} // namespace

QString SelfCheckJudge::decimal(double value)
{
    return QString::number(value, 'g', 6);
}

QList<SelfCheckJudge::Row> SelfCheckJudge::rows(const ComponentInfo &c, const QString &temperatureUnit)
{
    QList<Row> out;
    const bool outputUnit = c.cardType == OutputUnit;
    const auto add = [&out](const char *field, const QString &value, const QString &unit, bool normal,
                            bool judged = true) {
        out.append(Row{QLatin1String(field), value, unit, normal, judged});
    };
    const QString volts = QStringLiteral("V");
    const QString mhz = QStringLiteral("MHZ");

    if (c.supplyVoltage != -1) {
        const double v = outputUnit ? c.supplyVoltage : c.supplyVoltage / 10.0;
        bool judged = true;
        bool normal = true;
        if (outputUnit)
            normal = between(v, 7, 15);
        else if (c.cardType == 3 || c.cardType == 6 || c.cardType == 8 || c.cardType == 9)
            normal = between(v, 11.5, 12.5);
        else if (c.cardType == FourWattCard)
            normal = between(v, 3, 3.6);
        else
            judged = false;
        add("supplyVoltage", decimal(v), volts, normal, judged);
    }
    if (c.temperature != -1)
        add("temperature", QString::number(c.temperature), temperatureUnit, c.temperature < MaxTemperature);
    if (c.spiFlashState != -1) {
        const QString text = QString::number(c.spiFlashState);
        add("spiFlashState", text, QString(),
            outputUnit ? c.spiFlashState == 1 : !text.contains(QLatin1Char('1')));
    }
    if (c.pcieLinkState != -1) {
        const QString text = QString::number(c.pcieLinkState);
        add("pcieLinkState", text, QString(), !text.contains(QLatin1Char('1')));
    }
    if (!c.mcuCodeTime.isEmpty())
        add("mcuCodeTime", c.mcuCodeTime, QString(), !zeroTime(c.mcuCodeTime));
    if (!c.fpgaVersion.isEmpty())
        add("fpgaVersion", c.fpgaVersion, QString(), c.fpgaVersion != QLatin1String("V0.0.0.0"));
    if (!c.icStates.isEmpty())
        add("icStates", c.icStates, QString(),
            outputUnit ? !c.icStates.contains(QLatin1Char('0')) : !c.icStates.contains(QLatin1Char('1')));
    if (c.ddrState != -1) {
        const QString text = QString::number(c.ddrState);
        add("ddrState", text, QString(), !text.contains(QLatin1Char('0')));
    }
    if (!c.fpgaCodeTime.isEmpty())
        add("fpgaCodeTime", c.fpgaCodeTime, QString(), !zeroTime(c.fpgaCodeTime));
    if (c.fpgaTemperature != -1)
        add("fpgaTemperature", QString::number(c.fpgaTemperature), temperatureUnit,
            c.fpgaTemperature < MaxFpgaTemperature);
    if (c.vccInt != -1)
        add("vccInt", decimal(c.vccInt / 1000.0), volts, between(c.vccInt / 1000.0, 0.95, 1.05));
    if (c.vccAux != -1)
        add("vccAux", decimal(c.vccAux / 1000.0), volts, between(c.vccAux / 1000.0, 1.75, 1.85));
    if (c.vccBram != -1)
        add("vccBram", decimal(c.vccBram / 1000.0), volts, between(c.vccBram / 1000.0, 0.9, 1.1));
    if (c.pgmClock != -1)
        add("pgmClock", decimal(c.pgmClock / 100.0), mhz, c.pgmClock / 100.0 > 0);
    if (c.refClock != -1 && (c.cardType == 10 || c.cardType == 11))
        add("refClock", decimal(c.refClock / 1000.0), mhz, c.refClock / 1000.0 > 0);
    return out;
}

QStringList SelfCheckJudge::fieldOrder()
{
    return {QStringLiteral("supplyVoltage"),   QStringLiteral("temperature"), QStringLiteral("spiFlashState"),
            QStringLiteral("pcieLinkState"),   QStringLiteral("mcuCodeTime"), QStringLiteral("fpgaVersion"),
            QStringLiteral("icStates"),        QStringLiteral("ddrState"),    QStringLiteral("fpgaCodeTime"),
            QStringLiteral("fpgaTemperature"), QStringLiteral("vccInt"),      QStringLiteral("vccAux"),
            QStringLiteral("vccBram"),         QStringLiteral("pgmClock"),    QStringLiteral("refClock")};
}

bool SelfCheckJudge::allNormal(const QList<Row> &rows)
{
    for (const Row &row : rows) {
        if (row.judged && !row.normal)
            return false;
    }
    return true;
}
