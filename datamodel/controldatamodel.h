#pragma once

#include "datamodel/ediddatamodel.h"
#include "datamodel/equipmentalarmdatamodel.h"
#include "datamodel/firewaremodel.h"
#include "datamodel/inforofconfig.h"
#include "datamodel/routputsetdatamodel.h"
#include "datamodel/selfcheckmodel.h"
#include "datamodel/upgradeplan.h"

#include <QObject>
#include <condition_variable>
#include <mutex>

// Process-wide holder of the program's data models, created on first use and never
// destroyed. The members are not guarded as a whole: each model says who touches it.
class ControlDataModel : public QObject
{
    Q_OBJECT
public:
    static ControlDataModel *instance();

    // Device-link lock: a host-alarm reporter waits for linkBusy == 0 and sets it to
    // -1 while it samples and sends; whoever releases the link sets it back to 0 under
    // linkMutex and notifies linkFree.
    std::mutex linkMutex;
    std::condition_variable linkFree;
    int linkBusy = 0;

    // Cards and firmware versions of the connected equipment (GUI thread).
    FirewareModel firewareModel;

    // What the next upgrade run writes; filled by the window or the command line
    // before the upgrade starts (GUI thread).
    UpgradePlan upgradePlan;

    // What the output settings page wants written to the output card. The page stores it
    // in the same call-queue call that runs the write, and the output controller takes a
    // copy there; the command line stores it before its worker writes.
    EdidDataModel edidDataModel;
    // What the output controller read back from the card (GUI thread).
    ROutputSetDataModel rOutputSetDataModel;

    // Host alarm settings and the flags that pause or disable the reporters.
    EquipmentAlarmDataModel equipmentAlarmDataModel;

    // Self-check results (GUI thread).
    SelfCheckModel selfCheckModel;

    // Program configuration, read once when this holder is first used.
    InforOfConfig inforOfConfig;

    // Marks the link free and wakes one waiter.
    void releaseLink();

private:
    ControlDataModel();
};
