#pragma once

#include "datamodel/componentinfo.h"

#include <QList>
#include <QString>
#include <QStringList>

// How a self-check record is shown and judged: one row per reported field with its value
// text, unit and verdict. Shared by the self-check page and the command line. Pure.
class SelfCheckJudge
{
public:
    struct Row
    {
        QString field; // the record's field name, e.g. "supplyVoltage"
        QString value; // as shown
        QString unit;  // "V", "MHZ", the temperature unit, or empty
        bool normal = true;
        bool judged = true; // false: shown without a verdict
    };

    // The rows of every reported field (-1 and empty texts are left out), in record order.
    // temperatureUnit is the language text shown after temperatures.
    static QList<Row> rows(const ComponentInfo &info, const QString &temperatureUnit);
    // Every field rows() can show, in the order it shows them.
    static QStringList fieldOrder();
    // True when no judged row is abnormal.
    static bool allNormal(const QList<Row> &rows);

    // Shortest decimal form with up to six significant digits.
    static QString decimal(double value);
};
