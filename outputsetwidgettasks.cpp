// The output settings page: the task pattern, the loading overlay and the writes and
// reads it sends to the output controller.
#include "outputsetwidget.h"

#include "applog/applogmacros.h"
#include "common/languagetable.h"
#include "datamodel/controldatamodel.h"
#include "datamodel/outputtimingbuilder.h"
#include "systemcontrol/controllercallqueue.h"
#include "systemcontrol/controlleroutset.h"
#include "systemcontrol/maincontroller.h"
#include "systemcontrol/resultmodel.h"
#include "widgets/combobox.h"
#include "widgets/dialogwidget.h"
#include "widgets/loadtipwidget.h"
#include "widgets/resetfactorytipwidget.h"
#include "widgets/spinbox.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDebug>
#include <QPointer>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>

namespace {

constexpr int WatchdogMs = 15000;
constexpr int OverlayOpen = 85;
constexpr int OverlayClosed = 100;
// Button set of the reset confirmation: accept and cancel.
constexpr int AcceptAndCancel = DialogWidget::AcceptButton | DialogWidget::CancelButton;
// setMainWidgetData pass states the window's result table knows.
constexpr int PassStatePassThrough = 1;
constexpr int PassStateResolution = 2;

int roundDown(int value, int step)
{
    return step > 1 ? value / step * step : value;
}

// Rounds a box's value down to its step and writes it back without recomputing the timing.
int roundedBack(SpinBox *box, int step)
{
    const int value = roundDown(box->value(), step);
    const QSignalBlocker block(box);
    box->setValue(value);
    return value;
}

} // namespace

// ---------------------------------------------------------------- task pattern

bool OutputSetWidget::startTask(Task &task, const char *slot, QGenericArgument argument)
{
    if (!task.idle.exchange(false)) {
        qInfo() << task.name << "is still running: trigger dropped";
        return false;
    }
    KLOG_INFO("begin {}", task.name);
    QMetaObject::invokeMethod(this, slot, Qt::QueuedConnection, argument);
    return true;
}

void OutputSetWidget::finishTask(Task &task)
{
    if (task.idle.exchange(true))
        return;
    KLOG_INFO("end {}", task.name);
    // A card chosen while the previous one was being read is read now.
    if (&task == &m_readTask && m_readPending) {
        m_readPending = false;
        startRead();
    }
}

void OutputSetWidget::startRead()
{
    if (!startTask(m_readTask, "readChildCardInfo_task", Q_ARG(QString, currentCard())))
        m_readPending = true;
}

void OutputSetWidget::readCardAgain()
{
    startRead();
}

void OutputSetWidget::dispatch(int code, bool write, const EdidDataModel &record, Task *task)
{
    MainController *main = MainController::instance();
    IControlBase *controller = main->controller(ControllerOutSet::Kind);
    if (!controller) {
        qWarning() << "no output controller: nothing sent";
        if (task)
            finishTask(*task);
        return;
    }
    // The record goes to ControlDataModel on the queue, right before the controller takes
    // its copy, so an earlier queued write still sends what was built for it. The record
    // is a plain value object (no events, no timers), so its copy may end on the queue.
    ControllerCallQueue *queue = main->callQueue();
    queue->post([controller, code, write, record] {
        if (write) {
            ControlDataModel::instance()->edidDataModel = record;
            controller->writeDeviceInfo(code, QString());
        } else {
            controller->readDeviceInfo(code, QString());
        }
    });
    if (!task)
        return;
    // The operation is over once its call has run; that is told on the GUI thread.
    QPointer<OutputSetWidget> self(this);
    queue->post([self, task] {
        QMetaObject::invokeMethod(
            qApp,
            [self, task] {
                if (self)
                    self->finishTask(*task);
            },
            Qt::QueuedConnection);
    });
}

// ---------------------------------------------------------------- loading overlay

void OutputSetWidget::showOverlay(bool modal, int code)
{
    m_overlayCode = code;
    m_watchdog->start(WatchdogMs);
    emit sigLoadding(OverlayOpen);
    m_loadingDialog->setButtons(0);
    m_loadTip->startLoading();
    if (modal)
        m_loadingDialog->runModal();
    else
        m_loadingDialog->showModeless();
}

bool OutputSetWidget::loadingShown() const
{
    return m_loadingDialog->isVisible();
}

void OutputSetWidget::closeLoadingOverlay()
{
    // Only the page's own overlay: the window's loading tip is not the page's to close.
    if (!m_loadingDialog->isVisible())
        return;
    m_watchdog->stop();
    m_loadTip->stopLoading();
    m_loadingDialog->close();
    emit sigLoadding(OverlayClosed);
}

void OutputSetWidget::onWatchdog()
{
    m_watchdog->stop();
    if (m_loadingDialog->isClosed() || !m_loadingDialog->isVisible())
        return;
    m_loadTip->stopLoading();
    m_loadingDialog->close();
    emit sigLoadding(OverlayClosed);
    // The card did not answer: what the page showed of it may no longer hold.
    showUnknown();
    ST_ResultData r;
    r.resultType = ResultCode::OutputSetting;
    r.timedOut = true;
    r.outputCode = m_overlayCode;
    emit ResultModel::instance()->signal_ResultModel_Changed(false, r);
}

QString OutputSetWidget::failureText(const ST_ResultData &r)
{
    const LanguageTable &t = languageTable();
    if (r.resultType != ResultCode::OutputSetting)
        return QString();
    if (r.timedOut) {
        switch (r.outputCode) {
        case ControllerOutSet::CodeRead:
            return t.zhReadOutputTimeoutTip;
        case ControllerOutSet::CodeTiming:
            return t.zhSetResolutionTimeoutTip;
        case ControllerOutSet::CodeFactoryReset:
            return t.zhResetFacroryTimeout;
        case ControllerOutSet::CodeOutputMode:
            return t.zhOutputModeTimeoutTip;
        case ControllerOutSet::CodeInterface:
            return t.zhInterfaceTimeoutTip;
        default:
            return QString();
        }
    }
    switch (r.outputCode) {
    case ControllerOutSet::CodeOutputMode:
        return t.zhOutputModeRefusedTip;
    case ControllerOutSet::CodeInterface:
        return t.zhInterfaceRefusedTip;
    case ControllerOutSet::CodeSplitMode:
        return t.zhSplitModeRefusedTip;
    default:
        return QString();
    }
}

void OutputSetWidget::onResult(bool ok, const ST_ResultData &r)
{
    if (r.resultType != ResultCode::OutputSetting || m_pendingRate <= 0)
        return;
    // The reply to a timing write: success carries resetSucceeded false, a refusal neither
    // a code nor a comparison flag. Refusals of other writes name their code.
    if (ok && !r.resetSucceeded) {
        m_frameRate = m_pendingRate;
        m_pendingRate = 0.0f;
    } else if (!ok && !r.compareFlag && (r.outputCode < 0 || r.outputCode == ControllerOutSet::CodeTiming)) {
        m_pendingRate = 0.0f;
    }
}

void OutputSetWidget::slot_infoChanged(int, int subType)
{
    if (subType == 0)
        closeLoadingOverlay();
    else if (subType == 1)
        readCardAgain();
}

// ---------------------------------------------------------------- reads

void OutputSetWidget::readChildCardInfo_task(QString cardname)
{
    ControlDataModel *data = ControlDataModel::instance();
    ROutputSetDataModel &readBack = data->rOutputSetDataModel;
    const QList<ProgramInfo> cards = data->firewareModel.programs();
    if (readBack.outputCards.isEmpty() && !cards.isEmpty())
        readBack.outputCards.append(new ProgramInfo(cards.first()));
    m_readCard = m_cardNumbers.value(cardname, 0);
    dispatch(ControllerOutSet::CodeRead, false, m_stored, &m_readTask);
}

void OutputSetWidget::slot_RefreshOutputInfo(bool)
{
    showOverlay(false, ControllerOutSet::CodeRead);
    startRead();
}

void OutputSetWidget::slot_CustomRefreshInfo(bool ch)
{
    slot_RefreshOutputInfo(ch);
}

void OutputSetWidget::slot_readOutputCardInfo()
{
    // After a factory reset the board restarts through its adapter; then it is read. The
    // restart closes the port and waits for the board: it runs on the call queue, so the
    // window goes on meanwhile, and the read queued after it follows it. The card answered
    // the reset: the overlay now waits for the restart and the read, with a watchdog of its
    // own.
    if (loadingShown()) {
        m_overlayCode = ControllerOutSet::CodeRead;
        m_watchdog->start(WatchdogMs);
    }
    MainController::instance()->callQueue()->post([] {
        int result = 0;
        emit ResultModel::instance()->signal_controlISP(false, result);
        if (result != 0)
            qWarning() << "the board was not restarted after the factory reset:" << result;
    });
    startRead();
}

// ---------------------------------------------------------------- interface, mode, split

void OutputSetWidget::slot_EquipmentInterface(QString curentString)
{
    startTask(m_interfaceTask, "slot_EquipmentInterface_task", Q_ARG(QString, curentString));
}

void OutputSetWidget::slot_EquipmentInterface_task(QString curentString)
{
    EdidDataModel e = m_stored;
    // A pass-through change names no interface: the one the page shows goes with it.
    const QString shown = curentString.isEmpty() ? m_interfaceSelector->currentText() : curentString;
    if (shown.contains(QLatin1String("HDMI"))) {
        e.interfaceCode = 2;
    } else if (shown.contains(QLatin1String("DP"))) {
        e.interfaceCode = 4;
    } else {
        // No interface shown: whatever went with an earlier write (0xFF after a timing
        // write) is not the operator's.
        qInfo() << "no output interface shown: nothing written";
        finishTask(m_interfaceTask);
        return;
    }
    e.passThrough = m_passThroughBox->isChecked() ? 1 : 0;
    storeRecord(e);
    dispatch(ControllerOutSet::CodeInterface, true, e, &m_interfaceTask);
    showOverlay(false, ControllerOutSet::CodeInterface);
}

void OutputSetWidget::slot_ResolutionTransmissionClick(bool ch)
{
    slot_ResolutionTransmissionCheck(ch ? Qt::Checked : Qt::Unchecked);
    m_passThroughBox->setChecked(ch);
    slot_EquipmentInterface(QString());
}

void OutputSetWidget::slot_HDMIInterfaceChanged(bool isChecked)
{
    startTask(m_outputModeTask, "slot_HDMIInterfaceChanged_task", Q_ARG(bool, isChecked));
}

void OutputSetWidget::slot_HDMIInterfaceChanged_task(bool)
{
    showOverlay(false, ControllerOutSet::CodeOutputMode);
    EdidDataModel e = m_stored;
    if (mode2KChecked()) {
        apply2KMode();
        e.outputMode = int(OutputChoices::OutputMode::Mode2K);
    } else {
        apply4KMode();
        e.outputMode = int(OutputChoices::OutputMode::Mode4K);
    }
    storeRecord(e);
    dispatch(ControllerOutSet::CodeOutputMode, true, e, &m_outputModeTask);
}

void OutputSetWidget::slot_ApplySplitMode(bool ch)
{
    slot_ApplySplitMode_task(ch);
}

void OutputSetWidget::slot_ApplySplitMode_task(bool)
{
    m_frameRateSelector->setCurrentText(QStringLiteral("60"));
    const int split = checkedSplitMode();
    if (split == OutputChoices::Split2x2)
        apply2KMode();
    else
        applySplitRule(split);
    EdidDataModel e = m_stored;
    if (split >= 0)
        e.splitMode = split;
    storeRecord(e);
    dispatch(ControllerOutSet::CodeSplitMode, true, e, nullptr);
    m_presetRadio->setChecked(true);
    slot_PresetButtonClicked(true);
    m_frameRateSelector->setCurrentText(QStringLiteral("60"));
    slot_ApplyOutputInfo_task(true);
}

// ---------------------------------------------------------------- timing write

void OutputSetWidget::slot_ApplyOutputInfo(bool ch)
{
    startTask(m_timingTask, "slot_ApplyOutputInfo_task", Q_ARG(bool, ch));
}

void OutputSetWidget::slot_ApplyOutputInfo_task(bool)
{
    showOverlay(false, ControllerOutSet::CodeTiming);
    // Whatever ends this write without sending it closes the overlay and frees the task.
    const auto refuse = [this] {
        closeLoadingOverlay();
        finishTask(m_timingTask);
    };
    // Only what the operator chose (or the card reported) is written: no entry is no choice.
    const bool sizeFromList = !m_customRadio->isChecked() && !m_passThroughBox->isChecked();
    if (m_frameRateSelector->currentIndex() < 0 ||
        (sizeFromList && m_resolutionSelector->currentIndex() < 0)) {
        qInfo() << "no resolution or frame rate chosen: nothing written";
        refuse();
        emit setMainWidgetData(PassStatePassThrough, languageTable().zhChooseTimingTip);
        return;
    }

    const QString card = currentCard();
    OutputTimingBuilder::Request r;
    r.cardClass = cardClass();
    r.sdiCard = card.contains(QStringLiteral("SDI ") + languageTable().zhOutPutCard);
    r.cardNumber = m_cardNumbers.value(card, 0);
    r.outputMode = mode4KChecked()   ? int(OutputChoices::OutputMode::Mode4K)
                   : mode2KChecked() ? int(OutputChoices::OutputMode::Mode2K)
                                     : 255;
    r.splitMode = checkedSplitMode();
    r.frameRate = m_frameRateSelector->currentText().toDouble();
    r.interfaceText = m_interfaceSelector->currentText();
    r.hPositive = m_hPolarity == 1;
    r.vPositive = m_vPolarity == 1;

    if (m_customRadio->isChecked()) {
        m_widthBox->applyClamps();
        m_heightBox->applyClamps();
        r.width = roundedBack(m_widthBox, 4);
        r.height = mode2KChecked() ? roundedBack(m_heightBox, 2) : m_heightBox->value();
    } else if (!OutputChoices::parseResolution(m_resolutionSelector->currentText(), r.width, r.height)) {
        refuse();
        return;
    }

    if (m_passThroughBox->isChecked()) {
        r.kind = OutputTimingBuilder::Kind::PassThrough;
    } else if (m_presetRadio->isChecked()) {
        r.kind = OutputTimingBuilder::Kind::Preset;
    } else {
        r.kind = OutputTimingBuilder::Kind::Custom;
        if (m_advancedBox->isChecked()) {
            r.advanced = true;
            r.hPositive = m_hPlus->isChecked();
            r.vPositive = m_vPlus->isChecked();
            r.height = roundedBack(m_heightBox, m_heightBox->singleStep());
            r.hFrontPorch = roundedBack(m_hFrontBox, m_hFrontBox->singleStep());
            r.hSync = roundedBack(m_hSyncBox, m_hSyncBox->singleStep());
            r.hTotal = roundedBack(m_hTotalBox, m_hTotalBox->singleStep());
            r.vFrontPorch = roundedBack(m_vFrontBox, m_vFrontBox->singleStep());
            r.vSync = roundedBack(m_vSyncBox, m_vSyncBox->singleStep());
            r.vTotal = roundedBack(m_vTotalBox, m_vTotalBox->singleStep());
        }
    }

    const OutputTimingBuilder::Outcome outcome = OutputTimingBuilder::build(r);
    switch (outcome.status) {
    case OutputTimingBuilder::Status::Ok:
        break;
    case OutputTimingBuilder::Status::OutsideCardWindow:
        // The card cannot output this clock: back to a size it can.
        qInfo().noquote() << outcome.message << "- nothing written";
        m_widthBox->setValue(1920);
        m_heightBox->setValue(1080);
        refuse();
        return;
    case OutputTimingBuilder::Status::OutsideBandwidth: {
        qInfo().noquote() << outcome.message << "- nothing written";
        ST_ResultData result;
        result.resultType = ResultCode::OutputSetting;
        result.compareFlag = true;
        refuse();
        emit ResultModel::instance()->signal_ResultModel_Changed(false, result);
        return;
    }
    case OutputTimingBuilder::Status::InvalidAdvanced:
    case OutputTimingBuilder::Status::NoTiming:
        qInfo().noquote() << outcome.message << "- nothing written";
        refuse();
        emit setMainWidgetData(PassStatePassThrough, languageTable().zhDataIsNoPleaseResetTip);
        return;
    }

    const EdidDataModel &e = outcome.edid;
    m_width = e.hActive;
    m_height = e.vActive;
    m_pendingRate = float(r.frameRate);
    if (!r.advanced) {
        // The greyed boxes follow what is written (a rounded size changes them), so that
        // opening the advanced box starts from the timing the card gets.
        m_hFront = e.hFrontPorch;
        m_hSync = e.hSync;
        m_hBack = e.hBackPorch;
        m_hTotal = e.hTotal;
        m_vFront = e.vFrontPorch;
        m_vSync = e.vSync;
        m_vBack = e.vBackPorch;
        m_vTotal = e.vTotal;
        const QSignalBlocker b1(m_hFrontBox), b2(m_hSyncBox), b3(m_hTotalBox), b4(m_vFrontBox),
            b5(m_vSyncBox), b6(m_vTotalBox);
        m_hFrontBox->setValue(e.hFrontPorch);
        m_hSyncBox->setValue(e.hSync);
        m_hTotalBox->setValue(e.hTotal);
        m_vFrontBox->setValue(e.vFrontPorch);
        m_vSyncBox->setValue(e.vSync);
        m_vTotalBox->setValue(e.vTotal);
    }
    emit setMainWidgetData(r.kind == OutputTimingBuilder::Kind::PassThrough ? PassStatePassThrough
                                                                            : PassStateResolution,
                           QString());
    storeRecord(e);
    dispatch(ControllerOutSet::CodeTiming, true, e, &m_timingTask);
}

// ---------------------------------------------------------------- factory reset

void OutputSetWidget::slot_resetFacttory(bool)
{
    auto *content = new ResetFactoryTipWidget;
    m_resetDialog->setContentWidget(content);
    m_resetDialog->setTitle(languageTable().zhTip);
    m_resetDialog->setButtons(AcceptAndCancel);
    m_resetDialog->showCloseButton();
    const int answer = m_resetDialog->runModal();
    delete content;
    if (answer != DialogWidget::Accepted)
        return;
    startTask(m_resetTask, "resetFactory_task", Q_ARG(bool, true));
    showOverlay(true, ControllerOutSet::CodeFactoryReset);
}

void OutputSetWidget::resetFactory_task(bool)
{
    dispatch(ControllerOutSet::CodeFactoryReset, true, m_stored, &m_resetTask);
}
