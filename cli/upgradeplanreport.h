#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

// The plan of "kestrel-cli upgrade", shown before anything is written: per part its
// installed version, the package's version, the bytes written and the estimated time.
class UpgradePlanReport
{
public:
    struct Row
    {
        int partType = 0;
        // Empty when unknown (no answer, or "V0.0.0").
        QString installed;
        // Empty when the package names none: the part's restart is not checked.
        QString package;
        // Bytes written to the part; -1 when the image could not be read.
        qint64 bytes = -1;
        // Estimated milliseconds; -1 with the bytes.
        qint64 estimateMs = -1;
        // The package's version is below the installed one.
        bool older = false;
    };

    // Lines for the terminal: a heading, one line per part, the total with the restart.
    static QString text(const QString &portName, const QList<Row> &rows, qint64 restartMs);
    // The "plan" array of the JSON report.
    static QJsonArray json(const QList<Row> &rows);
    // The names of the parts marked older, in plan order.
    static QStringList olderParts(const QList<Row> &rows);
    // "MCU (V1.0.0 below the installed V2.0.0), FPGA (...)".
    static QString olderText(const QList<Row> &rows);
};
