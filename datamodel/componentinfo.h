#pragma once

#include <QObject>
#include <QString>

// The health record of one card from a self-check. Numbers start at -1 and texts empty,
// both meaning "not reported". Copies take every field.
class ComponentInfo : public QObject
{
    Q_OBJECT
public:
    explicit ComponentInfo(QObject *parent = nullptr);
    ComponentInfo(const ComponentInfo &other);
    ComponentInfo &operator=(const ComponentInfo &other);

    int supplyVoltage = -1; // whole volts for the output unit, tenths of a volt otherwise
    int temperature = -1;   // degrees Celsius
    int spiFlashState = -1; // output unit: 1 good
    QString mcuCodeTime;
    QString icStates;  // "1"/"0" per chip, joined by ","
    int ddrState = -1; // 0 fault
    QString fpgaCodeTime;
    int fpgaTemperature = -1; // degrees Celsius
    int vccInt = -1;          // millivolts
    int vccAux = -1;          // millivolts
    int vccBram = -1;         // millivolts
    int pgmClock = -1;        // hundredths of a MHz
    int refClock = -1;        // kHz
    int cardAddress = -1;     // the card's slot
    int pcieLinkState = -1;   // 1 fault
    QString fpgaVersion;
    int cardType = -1;

private:
    void copyFields(const ComponentInfo &other);
};
