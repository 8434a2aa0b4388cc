#pragma once

#include "datamodel/componentinfo.h"

#include <QList>
#include <QObject>

// Self-check results: one record per card of the main card list and of the capture
// list. Owns the records. One instance in ControlDataModel, GUI thread only.
class SelfCheckModel : public QObject
{
    Q_OBJECT
public:
    explicit SelfCheckModel(QObject *parent = nullptr);
    ~SelfCheckModel() override;
    SelfCheckModel(const SelfCheckModel &) = delete;
    SelfCheckModel &operator=(const SelfCheckModel &) = delete;

    QList<ComponentInfo *> programResults;
    QList<ComponentInfo *> captureResults;

    // Frees and empties a list.
    static void clear(QList<ComponentInfo *> &list);
};
