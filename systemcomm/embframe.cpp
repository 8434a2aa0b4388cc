#include "systemcomm/embframe.h"

#include "systemcomm/dataframepackge.h"
#include "systemcomm/packgepara.h"

#include <limits>

QByteArray buildEmbFrame(bool isWrite, quint32 cmdCode, const QByteArray &payload)
{
    PackgePara para;
    para.version = 0;
    para.priority = 0;
    para.frameType = EmbFrame::kFrameTypeBody;
    para.bodyHead.isWrite = isWrite;
    para.reqCmdCode = cmdCode;
    para.reqErrCode = 0;
    // A size beyond 16 bits would wrap into a small, wrong length; saturate instead so
    // the packer's capacity check refuses it rather than sending part of the payload.
    constexpr int maxLen = std::numeric_limits<quint16>::max();
    para.len = quint16(payload.size() > maxLen ? maxLen : payload.size());
    para.pData = payload;
    return DataframePackge::getInstance().setPackgePara(para, false);
}
