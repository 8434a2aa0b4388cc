#include "datamodel/controldatamodel.h"

ControlDataModel *ControlDataModel::instance()
{
    // Thread-safe first-use construction; deliberately never destroyed, because
    // reporter threads may still hold the lock while the process exits.
    static ControlDataModel *model = new ControlDataModel;
    return model;
}

ControlDataModel::ControlDataModel() = default;

void ControlDataModel::releaseLink()
{
    {
        std::lock_guard<std::mutex> lock(linkMutex);
        linkBusy = 0;
    }
    linkFree.notify_one();
}
