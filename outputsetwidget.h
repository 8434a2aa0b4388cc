#pragma once

#include "datamodel/ediddatamodel.h"
#include "datamodel/outputchoices.h"
#include "datamodel/outputtimingrecord.h"
#include "systemcontrol/shared/stoutputwidgetdata.h"
#include "systemcontrol/shared/stresultdata.h"

#include <QList>
#include <QMap>
#include <QWidget>
#include <atomic>
#include <list>

class ComboBox;
class DialogWidget;
class DisableAltEventFilter;
class LoadTipWidget;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;
class SpinBox;
class SplitModeRadioButton;

// The output settings page: which output card, its interface and pass-through, its
// resolution and frame rate (a preset, or a custom timing with optional porches, syncs
// and polarities), 2K/4K mode, split mode and factory reset; and what the card reports
// back. Builds the record to write with OutputTimingBuilder, as the command line does.
//
// GUI thread only. The output controller's calls (with their pauses) run on the main
// controller's call queue; the page stores the record for the controller in the same
// queued call, so each call writes what the page built for it. Completions come back to
// the GUI thread. Each operation keeps an idle flag: a trigger while its call is still
// out is dropped.
class OutputSetWidget : public QWidget
{
    Q_OBJECT
public:
    explicit OutputSetWidget(QWidget *parent = nullptr);
    ~OutputSetWidget() override;

    // The window's result handling: close the loading overlay (stop the animation, close
    // the dialog, sigLoadding(100)), and read the selected card again.
    void closeLoadingOverlay();
    void readCardAgain();

    // What the last read-back holds, and the card number it belongs to (the card the
    // read was sent for).
    QList<OutputTimingRecord> readBack() const { return m_records; }
    // The loading overlay is showing.
    bool loadingShown() const;
    // The page shows values the selected card reported (false before its first answer,
    // after a time-out and with no card).
    bool valuesKnown() const { return m_known; }
    // The status text of a failed output-settings result that names its operation
    // (r.outputCode: a time-out or a refused write); empty when it names none.
    static QString failureText(const ST_ResultData &r);

signals:
    void setMainWidgetData(int passState, QString tip);
    void sigLoadding(int opt = 50);

public slots:
    void slot_FrommainwidgetTodata(std::list<ST_OutputWidgetData> outputsetdata);
    void slot_ChildCardSelected(QStringList childCards);
    void slot_ChildCardSelectedWdiget(QString curentString);
    void slot_PresetButtonClicked(bool ch = false);
    void slot_CustomButtonClicked(bool ch = false);
    void slot_AdvancedSettingCheck(int state);
    void slot_SetAdvancedConfiguration(QString frame);
    void slot_SetFrame(QString frame);
    void slot_HVConfig(int value = 0);
    void slot_HFrontShoulderConfig(int value = 0);
    void slot_SynchronizationConfig(int value = 0);
    void slot_ResolutionTransmissionClick(bool ch);
    void slot_ResolutionTransmissionCheck(int state);
    void slot_EquipmentInterface(QString curentString);
    void slot_HDMIInterfaceChanged(bool isChecked);
    void slot_ApplySplitMode(bool ch = false);
    void slot_ApplyOutputInfo(bool ch = false);
    void slot_RefreshOutputInfo(bool ch = false);
    void slot_CustomRefreshInfo(bool ch = false);
    void slot_resetFacttory(bool ch = false);
    void slot_SetOutPutData(int changeDataType, int subType);
    void slot_infoChanged(int changeDataType, int subType);
    void slot_readOutputCardInfo();

    // The work of the triggers above, queued to the GUI thread by name.
    void slot_EquipmentInterface_task(QString curentString);
    void slot_HDMIInterfaceChanged_task(bool isChecked);
    void slot_ApplyOutputInfo_task(bool ch);
    void slot_ApplySplitMode_task(bool ch);
    Q_INVOKABLE void readChildCardInfo_task(QString cardname);
    Q_INVOKABLE void resetFactory_task(bool ch);

private:
    // One operation of the task pattern.
    struct Task
    {
        const char *name;
        std::atomic<bool> idle{true};
    };

    // outputsetwidget.cpp: building the page.
    void buildCardRow();
    void buildOutputGroup();
    void buildResolutionGroup();
    void buildAdvancedBoxes();
    void buildSplitGroup();
    void connectSignals();
    QWidget *groupHeader(const QString &objectName, const QString &title, int y);
    QWidget *groupBody(const QString &objectName, int y, int height);

    // outputsetwidgetrules.cpp: the widget rules.
    OutputChoices::CardClass cardClass() const;
    bool mode2KChecked() const;
    bool mode4KChecked() const;
    int checkedSplitMode() const;
    void setAdvancedEnabled(bool enabled);
    void applyPorchRule();
    void setSizeBounds(const OutputChoices::SizeRange &width, const OutputChoices::SizeRange &height);
    void fillFrameRates(const QStringList &rates);
    void selectFrameRate(float rate);
    void applyPolarityRule();
    void applySplitRule(int splitMode);
    void apply2KMode();
    void apply4KMode();
    void setSplitButtonsEnabled(bool enabled);
    void showRecord(const OutputTimingRecord &r);
    // Nothing reported: every value empty, the controls disabled (the card list stays).
    void showUnknown();
    // Selects the entry of text in box, or none (with placeholder shown) when the list
    // does not hold it. Signals blocked.
    static void selectOrNone(QComboBox *box, const QString &text, const QString &placeholder);
    // ResultModel's results: a timing write the card accepted is its timing now.
    void onResult(bool ok, const ST_ResultData &r);

    // outputsetwidgettasks.cpp: tasks, overlay and controller calls.
    // Accepts a trigger while the operation is idle: logs "begin <name>", marks it busy
    // and queues the task slot with its argument. False: the trigger was dropped.
    bool startTask(Task &task, const char *slot, QGenericArgument argument);
    // The operation is idle again: logs "end <name>".
    void finishTask(Task &task);
    void startRead();
    // Runs the controller entry on the call queue after storing record (writes) there;
    // task (may be null) ends when the call has run.
    void dispatch(int code, bool write, const EdidDataModel &record, Task *task);
    // code: the output controller's code of the operation the overlay waits for; its
    // time-out names it.
    void showOverlay(bool modal, int code);
    void onWatchdog();
    void storeRecord(const EdidDataModel &record) { m_stored = record; }
    QString currentCard() const;

    // Card row.
    QLabel *m_cardLabel = nullptr;
    ComboBox *m_cardSelector = nullptr;
    QPushButton *m_resetButton = nullptr;
    // Output group.
    QComboBox *m_interfaceSelector = nullptr;
    QCheckBox *m_passThroughBox = nullptr;
    QPushButton *m_outputRefreshButton = nullptr;
    // Resolution group.
    QRadioButton *m_presetRadio = nullptr;
    QRadioButton *m_customRadio = nullptr;
    QPushButton *m_timingRefreshButton = nullptr;
    QPushButton *m_applyButton = nullptr;
    QLabel *m_resolutionLabel = nullptr;
    QComboBox *m_resolutionSelector = nullptr;
    QLabel *m_frameRateLabel = nullptr;
    QComboBox *m_frameRateSelector = nullptr;
    QLabel *m_widthLabel = nullptr;
    SpinBox *m_widthBox = nullptr;
    QLabel *m_heightLabel = nullptr;
    SpinBox *m_heightBox = nullptr;
    QCheckBox *m_advancedBox = nullptr;
    SpinBox *m_hFrontBox = nullptr;
    SpinBox *m_vFrontBox = nullptr;
    SpinBox *m_hSyncBox = nullptr;
    SpinBox *m_vSyncBox = nullptr;
    SpinBox *m_hTotalBox = nullptr;
    SpinBox *m_vTotalBox = nullptr;
    QRadioButton *m_hPlus = nullptr;
    QRadioButton *m_hMinus = nullptr;
    QRadioButton *m_vPlus = nullptr;
    QRadioButton *m_vMinus = nullptr;
    QButtonGroup *m_hPolarityGroup = nullptr;
    QButtonGroup *m_vPolarityGroup = nullptr;
    QList<QWidget *> m_advancedWidgets; // porch, sync, total boxes, polarity rows and labels
    // Split group.
    QRadioButton *m_mode2KRadio = nullptr;
    QRadioButton *m_mode4KRadio = nullptr;
    QButtonGroup *m_modeGroup = nullptr;
    QList<SplitModeRadioButton *> m_splitButtons;
    QButtonGroup *m_splitGroup = nullptr;
    // Dialogs.
    DialogWidget *m_resetDialog = nullptr;
    DialogWidget *m_loadingDialog = nullptr;
    LoadTipWidget *m_loadTip = nullptr;
    QTimer *m_watchdog = nullptr;
    DisableAltEventFilter *m_altFilter = nullptr;

    bool m_english = true;
    bool m_customShown = false;
    bool m_known = false;
    // The operation the loading overlay waits for (a ControllerOutSet code).
    int m_overlayCode = -1;
    // The frame rate of the timing write that is out (0: none); it becomes the card's
    // when the card accepts the write.
    float m_pendingRate = 0.0f;

    // The timing to apply and the choices behind it.
    int m_width = 1920;
    int m_height = 1080;
    // The card's frame rate as last read or written; 0 while unknown.
    float m_frameRate = 0.0f;
    int m_selectedWidth = 1920;
    int m_selectedHeight = 1080;
    QString m_selectedRate = QStringLiteral("60");
    int m_hPolarity = 1;
    int m_vPolarity = 1;
    int m_hFront = 48, m_hSync = 32, m_hTotal = 2080, m_hBack = 80;
    int m_vFront = 4, m_vSync = 5, m_vTotal = 1111, m_vBack = 22;

    QMap<QString, int> m_cardNumbers;
    QList<OutputTimingRecord> m_records;
    // The card number the last read was sent for; its read-back is that card's.
    int m_readCard = 0;
    // A read was asked for while one was out: it follows when that one is done.
    bool m_readPending = false;
    // What the page last stored for the controller.
    EdidDataModel m_stored;

    Task m_interfaceTask{"slot_EquipmentInterface"};
    Task m_outputModeTask{"slot_HDMIInterfaceChanged"};
    Task m_timingTask{"slot_ApplyOutputInfo"};
    Task m_resetTask{"resetFactory"};
    Task m_readTask{"readChildCardInfo"};
};
