#pragma once

#include "datamodel/programinfo.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// Renders the cards of the firmware model and their parts' versions for the terminal
// or as JSON.
class VersionReport
{
public:
    static QString text(const QString &portName, const QList<ProgramInfo> &cards);
    static QJsonObject json(const QString &portName, const QList<ProgramInfo> &cards);
    // What the report says of the MCU of a card whose board sits in its bootloader without
    // a firmware to start.
    static QString needsFirmwareText();
};
