#pragma once

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QTextStream>

class EdidDataModel;
struct CliError;
struct OutputTimingRecord;

// "kestrel-cli output get|set|reset": reads, writes and resets the output card's
// settings through the output controller. The controller's pauses run on a worker
// thread while the main thread's event loop handles the replies.
class OutputCommand
{
public:
    OutputCommand(QTextStream &out, QTextStream &err);
    int run(const QStringList &arguments);

    // The read-back record as lines, and as JSON: only the groups whose reply tags
    // (ControllerOutSet::ReadReplies) are in `answered`.
    static QString text(const OutputTimingRecord &record, const QList<int> &answered);
    static QJsonObject jsonOf(const OutputTimingRecord &record, const QList<int> &answered);

    // What a set wrote, as the card reports it back; only the groups that were written.
    struct Written
    {
        bool mode = false;
        bool interface = false;
        bool split = false;
    };
    // The fields where the read-back differs from what was written, each as
    // "name: written W, read R"; empty when the card holds what was written.
    static QStringList mismatches(const EdidDataModel &written, const Written &groups,
                                  const OutputTimingRecord &read);
    // What the read reply tag stands for ("timing", "split mode", ...).
    static QString replyName(int replyTag);

private:
    int get(const QStringList &arguments);
    int set(const QStringList &arguments);
    int reset(const QStringList &arguments);
    // Opens the link; false (status in *status) on failure.
    bool connect(const QString &port, int *status);
    // Runs the read sequence and waits for its replies; the replies that did not come.
    QStringList readBack();
    // Prints what the card reported; with an error, the error too (JSON: an "error"
    // object) and returns its code.
    int printRecord(bool json, const CliError &error, const QString &command, const QJsonObject &extra = {});

    QTextStream &m_out;
    QTextStream &m_err;
    QString m_portName;
    QList<int> m_answered; // read replies of the last read sequence
};
