#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

// Vocabulary shared by the controllers, the device link and the pages: the firmware
// parts of a card and the tag that travels with every decoded message and request.
class CommonType : public QObject
{
    Q_OBJECT
public:
    enum SubProgramType
    {
        MCU = 0,
        FPGA = 1,
        IC1 = 2,
        IC2 = 3,
        IC3 = 4,
        MCU_FPGA = 5,
        MCU1_MCU2_IMAGE = 6,
        MCU_FPGA_IC1 = 7,
        MCU1 = 8,
        MCU2 = 9,
        IMAGE = 10,
        MCU_FPGA_IC2 = 11,
        Unknow = 12
    };
    Q_ENUM(SubProgramType)

    // kind: the addressed controller's registry key or the link event; code: what
    // happened or what is asked; text: the port name on messages from a link, a
    // parameter on requests to a controller.
    struct ST_CmdType
    {
        int kind = 0;
        int code = 0;
        QString text;
    };

    // Registers "CommonType::ST_CmdType" and "CommonType::SubProgramType" for queued
    // connections. Safe to call more than once.
    static void registerMetaTypes();
};

Q_DECLARE_METATYPE(CommonType::ST_CmdType)
