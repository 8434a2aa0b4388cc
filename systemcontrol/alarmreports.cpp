#include "systemcontrol/alarmreports.h"

#include "datamodel/equipmentalarmdatamodel.h"

#include <cstdlib>

namespace {

// Resource report: one group of check, normal, level, usage per measure.
constexpr int CpuGroup = 0;
constexpr int GpuGroup = 16;
constexpr int MemoryGroup = 32;
constexpr int DiskGroup = 48;
constexpr int AddressOffset = 64;

// Port report: groups of number, 1, card kind, mask.
constexpr int FirstInputGroup = 64;
constexpr int SecondInputGroup = 80;
constexpr int NetworkGroup = 96;
constexpr quint8 FirstInputGroupNumber = 4;
constexpr quint8 SecondInputGroupNumber = 5;
constexpr quint8 NetworkGroupNumber = 6;
constexpr quint8 Present = 1;
constexpr quint8 KindSixteenInputs = 10;
constexpr quint8 KindFourInputs = 11;
constexpr quint8 KindNetwork = 12;

void putGroup(QByteArray &payload, int offset, int check, int normal, int level, int usage)
{
    payload[offset] = char(check & 0xFF);
    payload[offset + 1] = char(normal & 0xFF);
    payload[offset + 2] = char(level & 0xFF);
    payload[offset + 3] = char(usage & 0xFF);
}

// With four inputs the second and third trade places on the chassis' lights.
int fourInputBit(int input)
{
    switch (input) {
    case 1:
        return 2;
    case 2:
        return 1;
    default:
        return input;
    }
}

} // namespace

QByteArray AlarmReports::resourceReport(const EquipmentAlarmDataModel &m)
{
    QByteArray payload(ResourceReportSize, char(0xFF));
    putGroup(payload, CpuGroup, m.cpuCheck, m.cpuNormal, m.cpuLevel, m.cpuUsage);
    putGroup(payload, GpuGroup, m.gpuCheck, m.gpuNormal, m.gpuLevel, m.gpuUsage);
    putGroup(payload, MemoryGroup, m.memoryCheck, m.memoryNormal, m.memoryLevel, m.memoryUsage);
    putGroup(payload, DiskGroup, m.diskCheck, m.diskNormal, m.diskLevel, m.diskUsage);
    if (m.addressParts.size() == 4) {
        for (int i = 0; i < 4; ++i)
            payload[AddressOffset + i] = char(std::atoi(m.addressParts[size_t(i)].c_str()) & 0xFF);
    }
    return payload;
}

QByteArray AlarmReports::portReport(const EquipmentAlarmDataModel &m)
{
    QByteArray payload(PortReportSize, '\0');
    payload[FirstInputGroup] = char(FirstInputGroupNumber);
    payload[FirstInputGroup + 1] = char(Present);
    const int inputs = m.onlineInputs.size() + m.offlineInputs.size();
    quint8 firstMask = 0;
    quint8 secondMask = 0;
    for (int input : m.onlineInputs) {
        if (inputs == 4 && input >= 0 && input < 4)
            firstMask |= quint8(1u << fourInputBit(input));
        else if (inputs == 16 && input >= 0 && input < 8)
            firstMask |= quint8(1u << input);
        else if (inputs == 16 && input >= 8 && input < 16)
            secondMask |= quint8(1u << (input - 8));
    }
    if (inputs == 16) {
        payload[FirstInputGroup + 2] = char(KindSixteenInputs);
        payload[SecondInputGroup] = char(SecondInputGroupNumber);
        payload[SecondInputGroup + 1] = char(Present);
        payload[SecondInputGroup + 2] = char(KindSixteenInputs);
    } else if (inputs == 4) {
        payload[FirstInputGroup + 2] = char(KindFourInputs);
    }
    if (!m.onlineInputs.isEmpty() && (inputs == 4 || inputs == 16))
        payload[FirstInputGroup + 3] = char(firstMask);
    if (!m.onlineInputs.isEmpty() && inputs == 16)
        payload[SecondInputGroup + 3] = char(secondMask);

    payload[NetworkGroup] = char(NetworkGroupNumber);
    payload[NetworkGroup + 1] = char(Present);
    payload[NetworkGroup + 2] = char(KindNetwork);
    quint8 networkMask = 0;
    for (auto it = m.portLinks.cbegin(); it != m.portLinks.cend(); ++it) {
        if (it.value() && it.key() >= 0 && it.key() < 8)
            networkMask |= quint8(1u << it.key());
    }
    if (!m.portLinks.isEmpty())
        payload[NetworkGroup + 3] = char(networkMask);
    return payload;
}
