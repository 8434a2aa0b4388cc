#pragma once

#include "datamodel/outputtimingrecord.h"
#include "datamodel/programinfo.h"

#include <QList>
#include <QObject>

// What the output controller read back from the output card, and the card the page
// reads. One instance in ControlDataModel; the controller writes it and the page reads
// it, both in the GUI thread. Owns the records its lists point to.
class ROutputSetDataModel : public QObject
{
    Q_OBJECT
public:
    explicit ROutputSetDataModel(QObject *parent = nullptr);
    // Deep copies of both lists.
    ROutputSetDataModel(const ROutputSetDataModel &other);
    ROutputSetDataModel &operator=(const ROutputSetDataModel &other);
    ~ROutputSetDataModel() override;

    // Only the first record is used; the first timing reply creates it.
    QList<OutputTimingRecord *> timingRecords;
    // The page puts the output card it reads here; the controller does not use it.
    QList<ProgramInfo *> outputCards;

    // The first record, created when missing.
    OutputTimingRecord *firstRecord();

private:
    void clear();
    void copyFrom(const ROutputSetDataModel &other);
};
