#pragma once
// What a caller hands the packer to build one request frame.
#include "systemcomm/framebodyhead.h"

#include <QByteArray>
#include <QtGlobal>

struct PackgePara
{
    quint8 version = 0;   // byte 2
    quint8 priority = 0;  // byte 3
    quint8 frameType = 1; // byte 5
    FrameBodyHead bodyHead;
    quint32 reqCmdCode = 0; // bytes 22..25
    quint16 reqErrCode = 0; // carried only: requests always send 0
    quint16 len = 0;        // payload length; must not exceed pData.size()
    QByteArray pData;       // payload bytes
};
