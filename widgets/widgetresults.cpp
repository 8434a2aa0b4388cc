// The main window's answers to the controllers' results: the status text of each result,
// what it frees again (reports, device link, ticks), and the output page's outcomes.
#include "widgets/widget.h"

#include "common/languagetable.h"
#include "datamodel/firmwaretree.h"
#include "outputsetwidget.h"
#include "systemcontrol/controllerequipmentalarm.h"
#include "systemcontrol/maincontroller.h"
#include "widgets/mymodel.h"

#include <QPushButton>

void Widget::get_resultModel(bool ok, ST_ResultData r)
{
    const LanguageTable &t = languageTable();
    switch (r.resultType) {
    case ResultCode::Handshake:
        if (!ok) {
            // The port is open, but nothing answered the handshake.
            if (m_awaitingHandshake)
                showWarningTip(t.zhSerialportNoAnswerTip);
            m_awaitingHandshake = false;
            rebuildTree();
        }
        break;
    case ResultCode::PortOpened:
        if (!ok && r.message.contains(QLatin1String("port busy"))) {
            // The holder, when another program of ours has the port: "<command> (PID <pid>)".
            const QString holder = r.message.section(QStringLiteral("is held by "), 1);
            showTip(holder.isEmpty() ? t.zhSerialportBusyTip
                                     : QStringLiteral("%1: %2").arg(t.zhSerialportBusyTip, holder),
                    true, false);
        } else if (!ok)
            showTip(t.zhSerialportConnectFailureTip, true, false);
        else if (!m_upgrading)
            // Open is not connected: green only once the chassis answered the handshake.
            // A run's own reopenings are the run's business; its result tells.
            showWarningTip(t.zhSerialportOpenNoAnswerTip);
        m_awaitingHandshake = ok;
        if (!m_upgrading) {
            setAlarmPaused(false);
            releaseDeviceLink();
        }
        m_reconnectAllowed = true;
        break;
    case ResultCode::UpgradeFinished:
        if (ok)
            showTip(t.zhUpgradeFinish_ShutdownPower, false, false);
        else
            showUpgradeFailure();
        // The restarted board reports its new versions (once the run is over); the status
        // text stays.
        m_versionsHeld = m_versionsHeld || ok;
        endUpgrade();
        break;
    case ResultCode::AdapterOrProbe:
        // A failure here is the adapter's (it could not be opened or switched).
        showTip(ok ? t.zhInterfaceFinishPleaseCloseUpgradeTip : t.zhOpenFailureTip, !ok, false);
        setAlarmPaused(false);
        releaseDeviceLink();
        break;
    case ResultCode::UpgradeWrongVersion:
        // Written and restarted, but running another version: a failure naming the part.
        showUpgradeFailure();
        m_versionsHeld = true;
        endUpgrade();
        break;
    case ResultCode::UpgradeNotVerified:
        // Written and restarted, but a bootloader would not read its part back: neither the
        // green success nor a failure.
        FirmwareTree::markRunNotVerified(m_model->root(), m_runParts,
                                         r.message.split(QStringLiteral(", "), Qt::SkipEmptyParts));
        m_model->announceLayoutChange();
        showWarningTip(t.zhUpgradeNotVerifiedTip.arg(r.message));
        showNotice(t.zhUpgradeNotVerifiedTip.arg(r.message), true);
        m_versionsHeld = true;
        endUpgrade();
        break;
    case ResultCode::UpgradeRestartFailed:
        // Every image is written, but the equipment must be power-cycled by hand.
        showTip(t.zhUpgradeRestartFailedTip, true, false);
        endUpgrade();
        break;
    case ResultCode::AdapterNotPrepared:
        if (m_upgrading) {
            showUpgradeFailure();
            endUpgrade();
        }
        askToPrepareAdapter(r.portName, r.message);
        break;
    case ResultCode::OutputSetting:
        showOutputResult(ok, r);
        m_applyButton->setEnabled(true);
        setAlarmPaused(false);
        releaseDeviceLink();
        break;
    case ResultCode::BoardInBootloader:
        showBoardInBootloader(r.message);
        setAlarmPaused(false);
        releaseDeviceLink();
        break;
    case ResultCode::NoSerialPort:
        showTip(t.zhNoSerialportTip, true, false);
        break;
    case ResultCode::ConnectFinished:
        // The link's handshake wait is over (only a connection with a handshake ends so);
        // a silent chassis was reported before this.
        if (m_awaitingHandshake) {
            m_awaitingHandshake = false;
            showTip(t.zhSerialportConnectSucceedTip, false, false);
        }
        setAlarmPaused(false);
        releaseDeviceLink();
        break;
    case ResultCode::SelfCheck:
        // A run that did not bring every value says so until a complete run replaces it.
        if (!r.message.isEmpty()) {
            showTip(r.message, true, false);
            m_failurePage = SelfCheckPage;
        } else if (ok) {
            clearFailureTip(SelfCheckPage);
        }
        setAlarmPaused(false);
        releaseDeviceLink();
        break;
    default:
        break;
    }

    // Common step: the port a result names becomes every card's, and the ticks are free
    // again, unless a run goes on: its tree stays read-only until its own result.
    if (!r.portName.isEmpty())
        FirmwareTree::applyPortName(m_model->root(), r.portName);
    setTreeReadOnly(m_upgrading);
}

void Widget::showOutputResult(bool ok, const ST_ResultData &r)
{
    const LanguageTable &t = languageTable();
    if (ok) {
        if (m_passState == 1) {
            showTip(t.zhPassThroughSuccess, false, false);
            m_outputPage->readCardAgain();
            m_passState = -1;
        } else if (m_passState == 2) {
            showTip(t.zhSetResolutionSuccess, false, false);
            m_outputPage->closeLoadingOverlay();
            m_passState = -1;
        } else if (r.resetSucceeded) {
            showTip(t.zhResetFactorySucessed, false, false);
        } else {
            clearFailureTip(OutputPage); // a read or write of the page went through
        }
        return;
    }
    // A time-out or a refused write that names its operation is told as such.
    const QString named = OutputSetWidget::failureText(r);
    if (r.compareFlag) {
        showTip(t.zhDataInvalidTip, true, false);
    } else if (!named.isEmpty()) {
        showTip(named, true, false);
        m_passState = -1;
    } else if (m_passState == 1) {
        showTip(t.zhPassThroughFail, true, false);
        m_passState = -1;
    } else if (m_passState == 2) {
        showTip(t.zhSetResolutionFail, true, false);
        m_passState = -1;
    } else if (r.timedOut) {
        showTip(t.zhResetFacroryTimeout, true, false);
    } else if (!r.resetSucceeded) {
        showTip(t.zhResetFactoryFailed, true, false);
    } else {
        return;
    }
    m_outputPage->closeLoadingOverlay();
}

void Widget::slot_OutputTipInfo(int number, QString text)
{
    if (text.isEmpty()) {
        m_passState = number;
        return;
    }
    // The page's own text: values it refuses to write, or no timing chosen.
    showTip(text, true, true);
    closeLoadingTip();
}

void Widget::slot_StartEquipAlarm(bool)
{
    MainController::instance()->commandController({ControllerEquipmentAlarm::Kind, 0, QString()});
}
