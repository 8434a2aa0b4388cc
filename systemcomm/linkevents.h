#pragma once

#include "systemcomm/unpackgepara.h"
#include "systemcontrol/shared/commontype.h"
#include "systemcontrol/shared/stresultdata.h"

#include <QByteArray>
#include <QObject>

// What the device link reports upward: the outcome of opening a port and of its handshake,
// every decoded reply, and the output writes a reply acknowledged. The link emits these from
// its own threads; the control core's signal hub forwards each one with a direct connection,
// so receivers see the same thread and ordering as if the link emitted the hub's signals, and
// the link knows nothing of the layers above it.
// Created on first use and never destroyed; emitting is allowed from any thread.
class LinkEvents : public QObject
{
    Q_OBJECT
public:
    static LinkEvents *instance();

signals:
    void portResult(bool isSuccessfull, ST_ResultData result);
    void equipmentAlarmStart(bool alarm);
    void dataReceived(CommonType::ST_CmdType type, QByteArray contents);
    void embDataReceived(CommonType::ST_CmdType type, UnPackgePara para);
    void outputInfoChanged(int changeDataType, int subType);

private:
    LinkEvents() = default;
};
