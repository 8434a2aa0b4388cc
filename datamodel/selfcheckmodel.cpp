#include "datamodel/selfcheckmodel.h"

SelfCheckModel::SelfCheckModel(QObject *parent) : QObject(parent) {}

SelfCheckModel::~SelfCheckModel()
{
    clear(programResults);
    clear(captureResults);
}

void SelfCheckModel::clear(QList<ComponentInfo *> &list)
{
    qDeleteAll(list);
    list.clear();
}
