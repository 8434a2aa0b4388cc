#include "datamodel/routputsetdatamodel.h"

ROutputSetDataModel::ROutputSetDataModel(QObject *parent) : QObject(parent) {}

ROutputSetDataModel::ROutputSetDataModel(const ROutputSetDataModel &other) : QObject(nullptr)
{
    copyFrom(other);
}

ROutputSetDataModel &ROutputSetDataModel::operator=(const ROutputSetDataModel &other)
{
    if (this != &other) {
        clear();
        copyFrom(other);
    }
    return *this;
}

ROutputSetDataModel::~ROutputSetDataModel()
{
    clear();
}

OutputTimingRecord *ROutputSetDataModel::firstRecord()
{
    if (timingRecords.isEmpty())
        timingRecords.append(new OutputTimingRecord);
    return timingRecords.first();
}

void ROutputSetDataModel::clear()
{
    qDeleteAll(timingRecords);
    timingRecords.clear();
    qDeleteAll(outputCards);
    outputCards.clear();
}

void ROutputSetDataModel::copyFrom(const ROutputSetDataModel &other)
{
    for (const OutputTimingRecord *record : other.timingRecords)
        timingRecords.append(new OutputTimingRecord(*record));
    for (const ProgramInfo *card : other.outputCards)
        outputCards.append(new ProgramInfo(*card));
}
