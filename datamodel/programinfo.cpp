#include "datamodel/programinfo.h"

ProgramInfo::ProgramInfo(QObject *parent) : QObject(parent) {}

ProgramInfo::ProgramInfo(const ProgramInfo &other) : QObject(nullptr)
{
    copyFields(other);
}

ProgramInfo &ProgramInfo::operator=(const ProgramInfo &other)
{
    if (this != &other) {
        copyFields(other);
        m_spare = other.m_spare;
    }
    return *this;
}

void ProgramInfo::copyFields(const ProgramInfo &other)
{
    m_linkIndex = other.m_linkIndex;
    m_onCaptureList = other.m_onCaptureList;
    m_portName = other.m_portName;
    m_visited = other.m_visited;
    m_spareInt = other.m_spareInt;
    m_cardId = other.m_cardId;
    m_slot = other.m_slot;
    m_cardType = other.m_cardType;
    m_present = other.m_present;
    m_partGroup = other.m_partGroup;
    m_mcuInBootloader = other.m_mcuInBootloader;
    m_versions = other.m_versions;
    m_dates = other.m_dates;
}

void ProgramInfo::clear()
{
    m_visited = false;
    m_cardType = 0;
    m_present = 0;
    m_spareInt = -1;
    m_cardId = -1;
    m_slot = -1;
    m_partGroup = 12;
    m_mcuInBootloader = false;
    m_versions.clear();
    m_dates.clear();
}
