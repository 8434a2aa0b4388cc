#include "datamodel/ediddatamodel.h"

EdidDataModel::EdidDataModel(QObject *parent) : QObject(parent) {}

EdidDataModel::EdidDataModel(const EdidDataModel &other) : QObject(nullptr)
{
    copyFields(other);
}

EdidDataModel &EdidDataModel::operator=(const EdidDataModel &other)
{
    if (this != &other)
        copyFields(other);
    return *this;
}

void EdidDataModel::copyFields(const EdidDataModel &o)
{
    timingHead = o.timingHead;
    pixelClock = o.pixelClock;
    hPolarity = o.hPolarity;
    vPolarity = o.vPolarity;
    hActive = o.hActive;
    spare6 = o.spare6;
    hFrontPorch = o.hFrontPorch;
    hSync = o.hSync;
    hBackPorch = o.hBackPorch;
    spare10 = o.spare10;
    vActive = o.vActive;
    spare12 = o.spare12;
    vFrontPorch = o.vFrontPorch;
    vSync = o.vSync;
    vBackPorch = o.vBackPorch;
    spare16 = o.spare16;
    passThrough = o.passThrough;
    spare18 = o.spare18;
    customTiming = o.customTiming;
    interfaceCode = o.interfaceCode;
    cardNumber = o.cardNumber;
    hTotal = o.hTotal;
    vTotal = o.vTotal;
    frameRate100 = o.frameRate100;
    timingTail = o.timingTail;
    outputMode = o.outputMode;
    splitMode = o.splitMode;
}
