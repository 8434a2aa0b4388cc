#pragma once

#include "systemcomm/unpackgepara.h"
#include "systemcontrol/shared/commontype.h"
#include "systemcontrol/shared/stresultdata.h"
#include "systemcontrol/shared/stupgradeprocessdata.h"

#include <QByteArray>
#include <QObject>
#include <QString>

struct FInfo;

// The program-wide signal hub between the device link, the controllers and the pages.
// Created on the heap by a static initialiser before the application object, lives in
// the GUI (main) thread and is never destroyed; signals from worker threads reach
// GUI-thread receivers through queued connections.
class ResultModel : public QObject
{
    Q_OBJECT
public:
    static ResultModel *instance();

signals:
    void signal_ResultModel_Changed(bool isSuccessfull, ST_ResultData result);
    void signal_autoSyncModelData_Changed(int changeDataType, int subType);
    void signal_autoSyncModelData_Changed(int changeDataType);
    void signal_sendSelfTextInfo_changed(int changeDataType, int subType);
    void signal_sendSelfTextInfo_changed(int changeDataType);
    void signal_Processing_Changed(ST_UpgradeProcessData result);
    void signal_refreshAllDeviceCompleted(bool completed);
    void signal_sendOutputSetInfo_changed(int changeDataType, int subType);
    void signal_sendOutputSetInfo_changed(int changeDataType);
    void sigOutputInfoChanged(int changeDataType, int subType);
    void sigOutputInfoChanged(int changeDataType);
    void signal_readOutputCardInfo();
    void signal_ImportAllDataCompleted(bool completed);
    void signal_autoSyncWarning_Changed();
    void signal_ReceiveData_changed(CommonType::ST_CmdType type, QByteArray contents);
    void signal_ReceiveEMBData_changed(CommonType::ST_CmdType type, UnPackgePara para);
    void signal_StartSendEquipmentAlarm(bool alarm);
    // The emitter reads resFlag after the emit, so receivers connect directly.
    void signal_controlISP(bool open, int &resFlag);
    void signal_AddFirewareToVideoCaptureModel(FInfo *info);
    void signal_AddFirewareToBackboardModel(FInfo *info);
    void signal_UpdateVideoCapturePort(QString port);
    void signal_UpdateBackboardPort(QString port);

private:
    ResultModel();
    // Forwards the device link's events (LinkEvents) as this hub's signals.
    void relayLinkEvents();
};
