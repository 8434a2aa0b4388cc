#pragma once

#include <QJsonObject>
#include <QStringList>
#include <QTextStream>

struct OutputTimingRecord;

// "kestrel-cli output get|set|reset": reads, writes and resets the output card's
// settings through the output controller. The controller's pauses run on a worker
// thread while the main thread's event loop handles the replies.
class OutputCommand
{
public:
    OutputCommand(QTextStream &out, QTextStream &err);
    int run(const QStringList &arguments);

    // The read-back record as lines, and as JSON.
    static QString text(const OutputTimingRecord &record);
    static QJsonObject jsonOf(const OutputTimingRecord &record);

private:
    int get(const QStringList &arguments);
    int set(const QStringList &arguments);
    int reset(const QStringList &arguments);
    // Opens the link; false (status in *status) on failure.
    bool connect(const QString &port, int *status);
    // Runs the read sequence and waits for its replies; false when none came.
    bool readBack();
    int printRecord(bool json);

    QTextStream &m_out;
    QTextStream &m_err;
    QString m_portName;
};
