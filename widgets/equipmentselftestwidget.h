#pragma once

#include "widgets/equipmentselftestdatamodel.h"

#include <QWidget>

class BranchDelegate;
class ComponentInfo;
class DialogWidget;
class LoadTipWidget;
class QPushButton;
class QTimer;
class QTreeView;

// The self-check page: a button that starts the equipment self-check and a tree with one
// node per card and one row per measured value, each marked normal or abnormal. Two modes
// with a model each: media server (the main card list) and video capture (the capture
// list). While a run is out the page shows a loading dialog, bounded by a 15 s guard, and
// the host reports are paused. GUI thread only.
class EQuipmentSelfTestWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int GuardMs = 15000;
    static constexpr int ButtonHoldMs = 5000;

    explicit EQuipmentSelfTestWidget(QWidget *parent = nullptr);
    ~EQuipmentSelfTestWidget() override;

    // 0: media server, 1: video capture; shows that mode's model.
    void setMode(int mode);
    bool captureMode() const { return m_captureMode; }
    EquipmentSelfTestDataModel *serverModel() const { return m_serverModel; }
    EquipmentSelfTestDataModel *captureModel() const { return m_captureModel; }

signals:
    // 85 when a run starts, 100 when the loading dialog closes.
    void sigLoadding(int opt);

public slots:
    void slot_SelfTestButtonClick(bool checked = false);
    // New results in SelfCheckModel; a is the announcing controller's kind (2).
    void slot_SelfTestInfo_changed(int a);
    void openTestButton();

private:
    void guardTimeout();
    // Sets or updates the rows of one card node from its record.
    void fillRows(EquipmentSelfTestDataModel *model, EquipmentSelfTestDataModel::Item *node,
                  const ComponentInfo &info);
    void closeLoading();

    QPushButton *m_button = nullptr;
    QTreeView *m_tree = nullptr;
    EquipmentSelfTestDataModel *m_serverModel = nullptr;
    EquipmentSelfTestDataModel *m_captureModel = nullptr;
    BranchDelegate *m_delegate = nullptr;
    DialogWidget *m_dialog = nullptr;
    LoadTipWidget *m_loadTip = nullptr;
    QTimer *m_guardTimer = nullptr;
    QTimer *m_buttonTimer = nullptr;
    bool m_captureMode = false;
};
