#include "systemcontrol/resultmodel.h"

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
    // Receivers of the relay signals get tags and frames through queued connections.
    CommonType::registerMetaTypes();
    DataframePackge::registerCustomType();
}
