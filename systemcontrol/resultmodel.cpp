#include "systemcontrol/resultmodel.h"

#include "systemcontrol/shared/stoutputwidgetdata.h"

#include "systemcomm/dataframepackge.h"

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
    DataframePackge::registerCustomType();
}
