#pragma once

#include <QJsonObject>
#include <QStringList>
#include <QTextStream>

class EquipmentAlarmDataModel;

// "kestrel-cli monitor": samples what the host reporters send the chassis (CPU, GPU,
// memory and disk load, the host address, the capture inputs, the data ports, with the
// operator's alarm settings) and prints it, once or every report period until
// interrupted. With a port it also sends both reports, as the reporters do, and says
// what was sent. Main thread of a QCoreApplication; the CPU window sleeps it.
class MonitorCommand
{
public:
    MonitorCommand(QTextStream &out, QTextStream &err);
    int run(const QStringList &arguments);

    // One sample as JSON and as lines; memoryTotalMiB as free -m gives it.
    static QJsonObject json(const EquipmentAlarmDataModel &sample, quint64 memoryTotalMiB);
    static QString text(const EquipmentAlarmDataModel &sample, quint64 memoryTotalMiB);

private:
    QTextStream &m_out;
    QTextStream &m_err;
};
