#pragma once

#include <QString>
#include <QTextStream>

// Shows the progress of an upgrade run on a text stream (stderr of the command line):
// one bar per part, redrawn in place on a terminal, one line per change otherwise.
class UpgradeProgressView
{
public:
    UpgradeProgressView(QTextStream &out, bool terminal);

    // A progress report of the upgrade controller for a part.
    void update(int partType, int percent);
    // Ends the bar being drawn, if any (before other output).
    void finish();

    // The text of one bar, e.g. "FPGA  [##########----------]  50%".
    static QString bar(int partType, int percent);

private:
    QTextStream &m_out;
    bool m_terminal;
    int m_partType = -1;
    int m_percent = -1;
};
