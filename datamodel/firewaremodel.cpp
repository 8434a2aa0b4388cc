#include "datamodel/firewaremodel.h"

#include "datamodel/cardcatalogue.h"
#include "systemcontrol/commontype.h"

FirewareModel::FirewareModel(QObject *parent) : QObject(parent)
{
    m_programList.append(defaultOutputUnit());
    m_captureList.append(defaultCaptureCard());
}

FirewareModel::FirewareModel(const FirewareModel &other)
    : QObject(nullptr), m_programList(other.m_programList), m_connected(other.m_connected),
      m_blockSizeGiven(other.m_blockSizeGiven), m_blockSize(other.m_blockSize)
{
}

ProgramInfo FirewareModel::defaultOutputUnit()
{
    ProgramInfo info;
    info.setCardType(CardCatalogue::OutputUnit);
    info.setPartGroup(CommonType::MCU_FPGA_IC2);
    info.setPresent(1);
    return info;
}

ProgramInfo FirewareModel::defaultCaptureCard()
{
    ProgramInfo info;
    info.setCardType(CardCatalogue::CaptureCard);
    info.setPartGroup(CommonType::MCU_FPGA);
    info.setPresent(1);
    return info;
}
