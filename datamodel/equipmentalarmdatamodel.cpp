#include "datamodel/equipmentalarmdatamodel.h"

EquipmentAlarmDataModel::EquipmentAlarmDataModel(QObject *parent) : QObject(parent) {}

EquipmentAlarmDataModel::EquipmentAlarmDataModel(const EquipmentAlarmDataModel &other) : QObject(nullptr)
{
    copyFields(other);
}

EquipmentAlarmDataModel &EquipmentAlarmDataModel::operator=(const EquipmentAlarmDataModel &other)
{
    if (this != &other) {
        copyFields(other);
        diskCheck = 1;
        diskNormal = 70;
        diskLevel = 90;
        diskUsage = 0;
        portLinks.clear();
        addressParts.clear();
        alarmPaused = false;
        alarmDisabled = false;
    }
    return *this;
}

void EquipmentAlarmDataModel::copyFields(const EquipmentAlarmDataModel &o)
{
    cpuCheck = o.cpuCheck;
    cpuNormal = o.cpuNormal;
    cpuLevel = o.cpuLevel;
    cpuUsage = o.cpuUsage;
    gpuCheck = o.gpuCheck;
    gpuNormal = o.gpuNormal;
    gpuLevel = o.gpuLevel;
    gpuUsage = o.gpuUsage;
    memoryCheck = o.memoryCheck;
    memoryNormal = o.memoryNormal;
    memoryLevel = o.memoryLevel;
    memoryUsage = o.memoryUsage;
    onlineInputs = o.onlineInputs;
    offlineInputs = o.offlineInputs;
}
