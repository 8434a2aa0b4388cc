#pragma once

#include "datamodel/selectedpart.h"
#include "datamodel/upgradeplan.h"
#include "package/packagedescription.h"
#include "package/packageentry.h"
#include "package/packageloader.h"
#include "systemcontrol/shared/commontype.h"
#include "systemcontrol/shared/stoutputwidgetdata.h"
#include "systemcontrol/shared/stresultdata.h"
#include "systemcontrol/shared/stupgradeprocessdata.h"

#include <QPushButton>
#include <QSystemTrayIcon>
#include <QWidget>
#include <list>

class BranchDelegate;
class DialogWidget;
class EQuipmentAlarmWidget;
class EQuipmentSelfTestWidget;
class FileSystemWatcher;
class FramelessHelper;
class KeyBroadHook;
class LoadTipWidget;
class LocalControlServer;
class MyDelegate;
class MyModel;
class OutputSetWidget;
class PowerResume;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QThread;
class QTimer;
class QTreeView;
struct FInfo;

// The program's only top-level window: a frameless dark frame with its own title row,
// the navigation column, the stack of the four pages (output settings, alarm,
// self-check, firmware), the status row and the tray icon. It owns the firmware tree,
// drives package selection and upgrades, and turns every result the controllers report
// into the status text. It also hosts the server side of the local control channel and
// the watch of the marker file, through which a second start brings it forward.
//
// GUI thread only. Controller calls that wait for the chassis run on the main
// controller's call queue; their outcomes come back through ResultModel's queued signals.
class Widget : public QWidget
{
    Q_OBJECT
public:
    enum Page
    {
        OutputPage = 0,
        AlarmPage = 1,
        SelfCheckPage = 2,
        FirmwarePage = 3
    };
    // The longest the quit waits for the last host report to leave.
    static constexpr int LastReportMs = 1500;

    // markerFilePath: the file a second start stamps; controlPort: the local channel.
    explicit Widget(const QString &markerFilePath, quint16 controlPort = 40160, QWidget *parent = nullptr);
    ~Widget() override;

    LocalControlServer *controlServer() const { return m_controlServer; }
    QString versionText() const;
    MyModel *firmwareModel() const { return m_model; }
    MyModel *captureModel() const { return m_captureModel; }
    QWidget *page(Page page) const;
    bool upgrading() const { return m_upgrading; }
    // The firmware page's notice under the tree: the whole text of its last failure.
    QString noticeText() const;
    bool reconnectAllowed() const { return m_reconnectAllowed; }
    int passState() const { return m_passState; }
    const PackageDescription &package() const { return m_package; }
    // Selects a package folder as the select-file button does after its dialog.
    void selectPackageFolder(const QString &folder);

signals:
    void sendfirewaretooutputwidget(std::list<ST_OutputWidgetData> cards);
    // A package folder was read (on success or not); for tests and tools.
    void packageRead(bool usable);

public slots:
    // "show" over the local channel: restore from minimised or hidden and raise.
    void showFromControlChannel();
    // The marker file changed: a plain show.
    void showFromMarkerFile();

    void button_clicked();
    void button1_clicked();
    void againConnectButton_clicked();
    void checkVersion_clicked();
    void button3_clicked();
    void button4_clicked();
    void header_checkbutton_click(int state);
    void ChangeHeaderCheck(bool state);
    void VideoCaptureChangeHeaderCheck(bool state);
    void change_progressbar(ST_UpgradeProcessData d);
    void get_resultModel(bool ok, ST_ResultData r);
    void firewaremodel_data_change(int changeDataType, int subType);
    void slot_updateBoardPort(QString port);
    void slot_updateVideoCapturePort(QString port);
    void slot_addVideoCaptureInfo(FInfo *info);
    void slot_addBackboardInfo(FInfo *info);
    void setStartUpdateButton(QString text);
    void slot_StartEquipAlarm(bool alarm);
    void slot_OutputTipInfo(int number, QString text);
    void slot_loadingSetWindStyle(int value);
    void slot_loadingSetWindStyle();
    void button_set_clicked();
    void button_alarm_clicked();
    void button_check_clicked();
    void button_up_clicked();
    void button_help_clicked();
    void close_widget(bool checked = false);
    void on_activatedSysTrayIcon(QSystemTrayIcon::ActivationReason reason);
    void slot_CloseWidget(bool checked = false);
    void closeWidgetAllControl(bool transparent);
    void buttonTimerFunc();
    // The keyboard hook's trigger: the mouse cursor goes to the next screen.
    void jumpCursorToNextScreen();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildTitleRow(QWidget *row);
    QWidget *buildNavigation();
    QWidget *buildFirmwarePage();
    QWidget *buildStatusRow();
    void buildTray();
    void buildLoadingTip();
    void connectSignals();

    void showPage(int index);
    void rebuildTree();
    void copyVersions();
    void refreshVersions(bool clearStatus);
    void showLoadingTip();
    void closeLoadingTip();
    void setOverlay(int percent);
    void hideOverlay();
    // The status row holds the last outcome of the page shown: a failure stays until a
    // later action of that page succeeds or another page is shown.
    void showTip(const QString &text, bool red, bool timed);
    // A later action succeeded without a text of its own: a failure still shown goes.
    // page: the page whose action succeeded; a failure of another page stays (-1: any).
    void clearFailureTip(int page = -1);
    void clearStatus();
    // An amber status text: a warning, neither failure nor success.
    void showWarningTip(const QString &text);
    void setUpgradeControlsEnabled(bool enabled);
    // widgetupgrade.cpp: a run starts with its parts fixed, the controls and the tree held,
    // and the window-wide upgrade state set.
    void beginUpgradeRun(const UpgradePlan &plan);
    void setTreeReadOnly(bool readOnly);
    // The failed run's part and reason, from the upgrade controller, on the status row, in
    // the notice and on the part's bar.
    void showUpgradeFailure();
    // The ticked parts whose package version is older than the installed one: asks once
    // whether to write them all the same. True to go on (also when there is none).
    bool confirmOlderParts();
    // The Package column follows the package and the installed versions.
    void applyPackageVersions();
    // UpgradeActivity changed: the other pages are held or freed, and what was held back
    // while the run went on is sent.
    void onUpgradeActivity(bool running);
    // Red, or amber for a warning (written, not verified): not a failure, not a success.
    void showNotice(const QString &text, bool warning = false);
    void clearNotice();
    // A board found in its bootloader without a firmware (BoardInBootloader): said in red,
    // and the package of the last upgrade is loaded for its MCU when none is chosen.
    void showBoardInBootloader(const QString &cardName);
    // A part of the tree waits for its firmware: its board gets no device-link frame.
    bool boardWaitsForFirmware() const;
    // The header box shows whether every card is ticked, without ticking anything.
    void syncHeaderCheck();
    // The package loaded off the GUI thread for folder: the tree, the signer and the status
    // row follow it.
    void applyPackage(const QString &folder, const PackageLoader::Result &loaded);
    // The signer line of the package read last.
    void showSigner();
    void showOutputResult(bool ok, const ST_ResultData &r);
    // The header box follows a tick in one of the trees (the model's toggle flags say which).
    void followTreeTicks(MyModel *model, bool state);
    // The upgrade ended (any outcome): controls back, reports and device link released.
    void endUpgrade();
    // An unprepared adapter was found: ask before its EEPROM is programmed.
    void askToPrepareAdapter(const QString &portName, const QString &adapterName);
    void moveToScreen(int step);
    void releaseDeviceLink();
    void setAlarmPaused(bool paused);

    // Title row and frame.
    QLabel *m_versionLabel = nullptr;
    QPushButton *m_hideButton = nullptr;
    FramelessHelper *m_frameless = nullptr;

    // Navigation: output, firmware, alarm, self-check, then help.
    QPushButton *m_navOutput = nullptr;
    QPushButton *m_navFirmware = nullptr;
    QPushButton *m_navAlarm = nullptr;
    QPushButton *m_navSelfCheck = nullptr;
    QPushButton *m_navHelp = nullptr;
    QStackedWidget *m_stack = nullptr;
    OutputSetWidget *m_outputPage = nullptr;
    EQuipmentAlarmWidget *m_alarmPage = nullptr;
    EQuipmentSelfTestWidget *m_selfTestPage = nullptr;

    // Firmware page.
    QLineEdit *m_pathEdit = nullptr;
    // Who signed the chosen package, under the path.
    QLabel *m_signerLabel = nullptr;
    // Under the tree: the whole text of the page's last failure (a refused package, a
    // failed run), wrapped, where the one-line status row would cut it.
    QLabel *m_noticeLabel = nullptr;
    QPushButton *m_selectButton = nullptr;
    QPushButton *m_startButton = nullptr;
    QPushButton *m_checkVersionButton = nullptr;
    QPushButton *m_reconnectButton = nullptr;
    QTreeView *m_tree = nullptr;
    QCheckBox *m_headerCheck = nullptr;
    MyModel *m_model = nullptr;
    MyModel *m_captureModel = nullptr;
    MyDelegate *m_delegate = nullptr;
    BranchDelegate *m_branchDelegate = nullptr;

    // Status row.
    QLabel *m_statusLabel = nullptr;
    QLabel *m_producerLabel = nullptr;
    QPushButton *m_applyButton = nullptr;
    QPushButton *m_cancelButton = nullptr;

    // Tray, overlay, loading tip, timers.
    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_trayMenu = nullptr;
    QWidget *m_overlay = nullptr;
    DialogWidget *m_loadingDialog = nullptr;
    LoadTipWidget *m_loadTip = nullptr;
    QTimer *m_tipTimer = nullptr;
    QTimer *m_buttonTimer = nullptr;
    QTimer *m_loadingTimer = nullptr;

    LocalControlServer *m_controlServer = nullptr;
    FileSystemWatcher *m_markerWatcher = nullptr;
    KeyBroadHook *m_keyHook = nullptr;
    PowerResume *m_powerResume = nullptr;

    // Package state.
    PackageDescription m_package;
    QList<PackageEntry> m_packageEntries;
    QString m_lastFolder;
    QThread *m_packageThread = nullptr;

    // The status row shows a failure (red) text of this page (the page on show when it
    // came, unless the result says otherwise); -1 when it shows no failure.
    int m_failurePage = -1;
    // A run is under way: from its start to its result (the controls and the tree are held).
    bool m_upgrading = false;
    // The parts of the current or last run, as its plan named them when it started.
    QList<SelectedPart> m_runParts;
    // Held back while a run goes on: a version query, and the output cards for the output
    // page (which reads its card as soon as it gets them).
    bool m_versionsHeld = false;
    bool m_outputsHeld = false;
    std::list<ST_OutputWidgetData> m_heldOutputs;
    // The port opened and its handshake is out: the chassis has not answered yet.
    bool m_awaitingHandshake = false;
    // The status row shows what the last package selection said.
    bool m_packageTipShown = false;
    bool m_reconnectAllowed = true;
    int m_passState = -1;
    bool m_producerMode = false;
    bool m_english = true;
    bool m_firstTreeBuilt = false;
    // What the status row says of a board waiting in its bootloader for its firmware.
    QString m_statusTipOfBootloader;
    bool m_quitting = false; // the quit was confirmed; the last host report is on its way
    int m_nextScreen = -1;
};
