#pragma once
// What the host has reported to the chassis: the last resource report and the last
// port report, with a count of each. The chassis does not answer them; this record is
// how a test sees what the program sent, over the control socket or in a dump file.
// Event-loop thread only.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

class HostReports
{
public:
    // dumpPath: the file the record is written to after every report; empty: none.
    explicit HostReports(const QString &dumpPath);

    // True for the command codes of the two reports.
    static bool isReport(quint32 cmdCode);
    // Records one report (a frame with a report's command code) and writes the dump.
    void record(quint32 cmdCode, const QByteArray &payload);

    // {"resourceReports": n, "portReports": m, "lastResourceReport": "<hex>",
    //  "lastPortReport": "<hex>"} on one line, without a line end.
    QByteArray json() const;
    // Writes json() to the dump file (aside, then renamed); true when there is none.
    bool dump() const;

private:
    QString m_dumpPath;
    quint64 m_resourceReports = 0;
    quint64 m_portReports = 0;
    QByteArray m_lastResourceReport;
    QByteArray m_lastPortReport;
};
