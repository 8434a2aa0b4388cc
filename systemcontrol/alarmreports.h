#pragma once

#include <QByteArray>

class EquipmentAlarmDataModel;

// Payloads of the two host reports the chassis' alarm lights are driven by. Pure.
class AlarmReports
{
public:
    static constexpr int ResourceReportSize = 80;
    static constexpr int PortReportSize = 128;

    // Settings and load of CPU, GPU, memory and disk, and the host address (255s when
    // the model has no four-part address).
    static QByteArray resourceReport(const EquipmentAlarmDataModel &model);
    // A measured load as sent: above 100 becomes 100, anything else is truncated.
    static int usagePercent(double load) { return load > 100.0 ? 100 : int(load); }

    // Capture inputs (online/offline, 4 or 16 in all) and data network port links.
    static QByteArray portReport(const EquipmentAlarmDataModel &model);
};
