#pragma once

#include <QMap>
#include <QObject>
#include <QVector>

#include <atomic>
#include <string>
#include <vector>

// The host load report for the chassis' alarm lights: the operator's settings, the
// measured percentages, the capture inputs, the data ports and the host address. One
// instance in ControlDataModel holds the two flags the other users of the device link
// set; each reporter cycle works on a copy.
//
// Threads: the GUI thread sets alarmPaused and alarmDisabled (atomics); the reporter
// threads read them. A copy belongs to the reporter that made it.
class EquipmentAlarmDataModel : public QObject
{
    Q_OBJECT
public:
    explicit EquipmentAlarmDataModel(QObject *parent = nullptr);
    // Copies the CPU, GPU and memory groups and the two input lists; the disk group starts
    // at 1, 70, 90 and the port map, the address and the flags start empty.
    EquipmentAlarmDataModel(const EquipmentAlarmDataModel &other);
    EquipmentAlarmDataModel &operator=(const EquipmentAlarmDataModel &other);

    int cpuCheck = 255;
    int cpuNormal = 255;
    int cpuLevel = 255;
    int cpuUsage = 0;
    int gpuCheck = 255;
    int gpuNormal = 255;
    int gpuLevel = 255;
    int gpuUsage = 0;
    int memoryCheck = 255;
    int memoryNormal = 255;
    int memoryLevel = 255;
    int memoryUsage = 0;
    int diskCheck = 1;
    int diskNormal = 70;
    int diskLevel = 90;
    int diskUsage = 0;
    QVector<int> onlineInputs;
    QVector<int> offlineInputs;
    QMap<int, bool> portLinks;
    std::vector<std::string> addressParts;
    // A user operation owns the device link: the reporters neither sample nor send.
    std::atomic<bool> alarmPaused{false};
    // The program is closing: CPU, GPU and memory are reported as not checked.
    std::atomic<bool> alarmDisabled{false};

private:
    void copyFields(const EquipmentAlarmDataModel &other);
};
