#pragma once

#include <QList>
#include <QString>

// Version texts of firmware parts: how two of them compare, and which parts the chassis
// reports under one text. Pure functions; any thread.
//
// A version text compares by its numbers when it is dotted numbers after an optional
// leading "V" or "v" ("V1.2.10", "2.0"); missing trailing numbers count as 0, so V1.2 and
// V1.2.0 are the same. Any other text (empty, "Unknown", "1.2-rc") is not compared by
// number: it is never older than another, and equal only to the very same text.
class FirmwareVersion
{
public:
    // The numbers of a comparable text; false when it is not one.
    static bool parse(const QString &text, QList<int> *numbers);
    // package is a comparable text below the comparable installed text.
    static bool isOlder(const QString &package, const QString &installed);
    // What a part reported after its restart is what the package holds: by number when
    // both texts are comparable, otherwise as the same text (blanks at the ends ignored).
    static bool matches(const QString &reported, const QString &expected);

    // The version request's selector under which the chassis reports a part: 2 for the
    // FPGA, 1 for the MCU and the three ICs (which share one text); 0 for any other part.
    static int selectorOfPart(int partType);
};
