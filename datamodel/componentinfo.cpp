#include "datamodel/componentinfo.h"

ComponentInfo::ComponentInfo(QObject *parent) : QObject(parent) {}

ComponentInfo::ComponentInfo(const ComponentInfo &other) : QObject(nullptr)
{
    copyFields(other);
}

ComponentInfo &ComponentInfo::operator=(const ComponentInfo &other)
{
    if (this != &other)
        copyFields(other);
    return *this;
}

void ComponentInfo::copyFields(const ComponentInfo &o)
{
    supplyVoltage = o.supplyVoltage;
    temperature = o.temperature;
    spiFlashState = o.spiFlashState;
    mcuCodeTime = o.mcuCodeTime;
    icStates = o.icStates;
    ddrState = o.ddrState;
    fpgaCodeTime = o.fpgaCodeTime;
    fpgaTemperature = o.fpgaTemperature;
    vccInt = o.vccInt;
    vccAux = o.vccAux;
    vccBram = o.vccBram;
    pgmClock = o.pgmClock;
    refClock = o.refClock;
    cardAddress = o.cardAddress;
    pcieLinkState = o.pcieLinkState;
    fpgaVersion = o.fpgaVersion;
    cardType = o.cardType;
}
