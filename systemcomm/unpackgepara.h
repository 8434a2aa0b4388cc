#pragma once
// One unpacked reply frame. Travels by value through queued signals.
#include "systemcomm/embframelayout.h"
#include "systemcomm/framebodyhead.h"

#include <QByteArray>
#include <QMetaType>
#include <QtGlobal>
#include <array>

struct UnPackgePara
{
    FrameBodyHead bodyHead; // defaults, except isWrite from the reply's flags bit 5
    quint32 reqCmdCode = 0;
    quint16 reqErrCode = 0;
    quint16 len = 0;
    // The first len bytes are the reply's data; the rest stays zero.
    std::array<quint8, EmbFrame::kMaxData> pData{};

    // The reply's data: the first len bytes of pData (no more than it holds).
    QByteArray data() const
    {
        return QByteArray(reinterpret_cast<const char *>(pData.data()), qMin<int>(len, int(pData.size())));
    }
};

Q_DECLARE_METATYPE(UnPackgePara)
