#include "datamodel/firewaremodel.h"

#include "datamodel/cardcatalogue.h"
#include "systemcontrol/shared/commontype.h"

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

namespace {

// A fitted card of the given type and part group, with no port yet.
ProgramInfo fittedCard(int cardType, int partGroup)
{
    ProgramInfo info;
    info.setCardType(cardType);
    info.setPartGroup(partGroup);
    info.setPresent(1);
    return info;
}

} // namespace

ProgramInfo FirewareModel::defaultOutputUnit()
{
    return fittedCard(CardCatalogue::OutputUnit, CommonType::MCU_FPGA_IC2);
}

ProgramInfo FirewareModel::defaultBackplane()
{
    return fittedCard(CardCatalogue::Backplane, CommonType::MCU);
}

ProgramInfo FirewareModel::defaultCaptureCard()
{
    return fittedCard(CardCatalogue::CaptureCard, CommonType::MCU_FPGA);
}
