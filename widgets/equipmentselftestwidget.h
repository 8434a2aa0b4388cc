#pragma once

#include "widgets/equipmentselftestdatamodel.h"

#include <QWidget>

class BranchDelegate;
class ComponentInfo;
class ControllerCheck;
class DialogWidget;
class LoadTipWidget;
class QPushButton;
class QTimer;
class QTreeView;

// The self-check page: a button that starts the equipment self-check and a tree with one
// node per card and one row per measured value, each marked normal or abnormal. Two modes
// with a model each: media server (the main card list) and video capture (the capture
// list). While a run is out the page shows a loading dialog, bounded by a 15 s guard, and
// the host reports are paused. A run that ends (its last answer came, or the guard ran
// out) without every value shows the missing ones as not reported, marks its card
// incomplete and tells the status row that the chassis did not answer. GUI thread only.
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
    // The loading dialog is up (the main window dims itself as long).
    bool loadingShown() const;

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
    // Sets or updates the rows of one card node from its record; the fields in
    // notReported get rows of their own, and the node's rows are laid out again in
    // record order.
    void fillRows(EquipmentSelfTestDataModel *model, EquipmentSelfTestDataModel::Item *node,
                  const ComponentInfo &info, const QStringList &notReported = {});
    void closeLoading();
    // The open run is over: one that did not bring every value shows what is missing and
    // gives the status text that says so; a complete one gives an empty text. Later
    // answers no longer count.
    QString judgeRun();
    // The self-check outcome for the main window's status row.
    void reportRun(bool ok, bool timedOut, const QString &message);
    ControllerCheck *checkController() const;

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
    bool m_english = true;
    // A media-server run was started and has not been judged yet.
    bool m_runOpen = false;
    // The start found a card and asked the controller to run.
    bool m_runAsked = false;
};
