/*
 * Parses version texts into lists of numbers and compares them. isOlder and matches both parse
 * first and differ only in how they treat a text that is not comparable.
 */
#include "datamodel/firmwareversion.h"

#include "systemcontrol/shared/commontype.h"

namespace {

// The longer list padded with zeros: V1.2 and V1.2.0 compare equal.
int compareNumbers(QList<int> a, QList<int> b)
{
    // Example: [1,2] against [1,2,0] is padded to [1,2,0] and compares equal; [1,2,9] against
    // [1,10] is lower at the second number.
    while (a.size() < b.size())
        a.append(0);
    while (b.size() < a.size())
        b.append(0);
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i) != b.at(i))
            return a.at(i) < b.at(i) ? -1 : 1;
    }
    return 0;
}

} // namespace

bool FirmwareVersion::parse(const QString &text, QList<int> *numbers)
{
    QString body = text.trimmed();
    if (body.startsWith(QLatin1Char('V')) || body.startsWith(QLatin1Char('v')))
        body.remove(0, 1);
    if (body.isEmpty())
        return false;
    QList<int> parsed;
    for (const QString &field : body.split(QLatin1Char('.'))) {
        // Digits only: "+1", " 2" or "1e3" are no version numbers.
        if (field.isEmpty() || field.size() > 9)
            return false;
        for (const QChar c : field) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        parsed.append(field.toInt());
    }
    if (numbers)
        *numbers = parsed;
    return true;
}

bool FirmwareVersion::isOlder(const QString &package, const QString &installed)
{
    QList<int> p;
    QList<int> i;
    if (!parse(package, &p) || !parse(installed, &i))
        return false;
    return compareNumbers(p, i) < 0;
}

bool FirmwareVersion::matches(const QString &reported, const QString &expected)
{
    QList<int> r;
    QList<int> e;
    if (parse(reported, &r) && parse(expected, &e))
        return compareNumbers(r, e) == 0;
    // Non-numeric texts must match exactly, apart from blanks at the ends.
    return reported.trimmed() == expected.trimmed();
}

int FirmwareVersion::selectorOfPart(int partType)
{
    switch (partType) {
    case CommonType::FPGA:
        return 2;
    case CommonType::MCU:
    case CommonType::IC1:
    case CommonType::IC2:
    case CommonType::IC3:
        return 1;
    default:
        return 0;
    }
}
