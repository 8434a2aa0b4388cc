#include "systemcontrol/resultmodel.h"

#include "systemcomm/framemetatypes.h"
#include "systemcomm/linkevents.h"
#include "systemcontrol/shared/stoutputwidgetdata.h"

namespace {

ResultModel *g_resultModel = nullptr;

// Creates the hub before main() runs, so it exists before the application object and
// before any thread could race for it.
struct ResultModelStaticInit
{
    ResultModelStaticInit() { ResultModel::instance(); }
} g_resultModelStaticInit;

} // namespace

ResultModel *ResultModel::instance()
{
    if (!g_resultModel)
        g_resultModel = new ResultModel;
    return g_resultModel;
}

ResultModel::ResultModel()
{
    qRegisterMetaType<ST_ResultData>("ST_ResultData");
    qRegisterMetaType<ST_UpgradeProcessData>("ST_UpgradeProcessData");
    qRegisterMetaType<ST_OutputWidgetData>("ST_OutputWidgetData");
    qRegisterMetaType<std::list<ST_OutputWidgetData>>("std::list<ST_OutputWidgetData>");
    // Receivers of the relay signals get tags and frames through queued connections.
    CommonType::registerMetaTypes();
    FrameMetaTypes::registerAll();
    relayLinkEvents();
}

void ResultModel::relayLinkEvents()
{
    // Direct: each signal is emitted again at once in the link's thread, exactly as the link
    // used to emit this hub's signals itself; receivers in other threads get them queued.
    const LinkEvents *link = LinkEvents::instance();
    connect(link, &LinkEvents::portResult, this, &ResultModel::signal_ResultModel_Changed, Qt::DirectConnection);
    connect(link, &LinkEvents::equipmentAlarmStart, this, &ResultModel::signal_StartSendEquipmentAlarm,
            Qt::DirectConnection);
    connect(link, &LinkEvents::dataReceived, this, &ResultModel::signal_ReceiveData_changed, Qt::DirectConnection);
    connect(link, &LinkEvents::embDataReceived, this, &ResultModel::signal_ReceiveEMBData_changed,
            Qt::DirectConnection);
    connect(link, &LinkEvents::outputInfoChanged, this, qOverload<int, int>(&ResultModel::sigOutputInfoChanged),
            Qt::DirectConnection);
}
