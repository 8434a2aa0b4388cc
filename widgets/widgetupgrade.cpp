// The main window's upgrade flow: a run started by the start button or, in producer mode,
// by Reconnect; its progress and its end; and the window-wide hold on every other
// conversation with the chassis while it runs.
#include "widgets/widget.h"

#include "common/languagetable.h"
#include "datamodel/controldatamodel.h"
#include "datamodel/firmwaretree.h"
#include "datamodel/usersettings.h"
#include "outputsetwidget.h"
#include "package/upgradeitembuilder.h"
#include "systemcontrol/controllerfirewareupgrade.h"
#include "systemcontrol/maincontroller.h"
#include "systemcontrol/shared/replykind.h"
#include "widgets/adapterconsentdialog.h"
#include "widgets/dialogwidget.h"
#include "widgets/equipmentselftestwidget.h"
#include "widgets/msgbox.h"
#include "widgets/mymodel.h"
#include "widgets/upgradeactivity.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeView>

namespace {

constexpr int ReconnectAll = 8;
constexpr int ReconnectHoldMs = 8000;

} // namespace

// ---------------------------------------------------------------- starting a run

void Widget::setStartUpdateButton(QString text)
{
    m_startButton->setEnabled(!text.isEmpty() && !m_upgrading && !m_packageThread);
}

void Widget::button1_clicked()
{
    const LanguageTable &t = languageTable();
    clearStatus();
    if (m_pathEdit->text().isEmpty()) {
        showTip(t.zhPleaseSelectUpgradeFileTip, true, true);
        return;
    }
    if (m_upgrading)
        return; // the button is disabled meanwhile
    const UpgradePlan plan =
        UpgradeItemBuilder::planFromTree(m_model->root(), m_packageEntries, m_package.packageVersion);
    // Ticked parts without an image would start a run that writes nothing and never ends.
    if (plan.selectedParts.isEmpty() || plan.files.isEmpty()) {
        showTip(t.zhPleaseSelectChildCardUpgradeTip, true, true);
        return;
    }
    // An older version is written only when the operator says so, once for all of them.
    if (!confirmOlderParts())
        return;
    // Offered again should a later start find a board waiting for its firmware.
    UserSettings settings;
    settings.setLastPackage(QDir::fromNativeSeparators(m_pathEdit->text()));
    settings.sync();
    beginUpgradeRun(plan);
    MainController::instance()->commandControllerLater({kindOf(ReplyKind::Upgrade), 0, QString()});
}

bool Widget::confirmOlderParts()
{
    const LanguageTable &t = languageTable();
    QStringList named;
    for (const FInfo *part : FirmwareTree::olderParts(m_model->root())) {
        if (part->checked)
            named << t.zhOlderPart.arg(part->name, part->packageVersion, part->version);
    }
    if (named.isEmpty())
        return true;
    qInfo().noquote() << "older in the package:" << named.join(QStringLiteral(", "));
    setOverlay(85);
    Msgbox box(t.zhOlderQuestion.arg(named.join(QStringLiteral(", "))), t.zhTip, t.zhOk, t.zhCancel);
    box.setObjectName(QStringLiteral("olderBox"));
    box.centreOver(this);
    const bool accepted = box.exec() == QDialog::Accepted;
    hideOverlay();
    qInfo().noquote() << (accepted ? "the operator chose to write the older versions"
                                   : "the operator kept the installed versions");
    return accepted;
}

void Widget::showBoardInBootloader(const QString &cardName)
{
    const LanguageTable &t = languageTable();
    QString notice = t.zhBoardInBootloaderTip.arg(cardName);
    const QString last = UserSettings().lastPackage();
    if (m_pathEdit->text().isEmpty() && !last.isEmpty() && QFileInfo(last).isDir() && !m_upgrading) {
        // The MCU is ticked already: one press of the start button writes it.
        selectPackageFolder(last);
        notice += QStringLiteral("\n") + t.zhLastPackageOfferedTip.arg(QDir::toNativeSeparators(last));
    }
    // No version answer will come to close the start's loading tip.
    closeLoadingTip();
    m_statusTipOfBootloader = t.zhBoardInBootloaderTip.arg(cardName);
    showTip(m_statusTipOfBootloader, true, false);
    // A standing state of the board, not the failure of an action: it stays until the
    // upgrade starts, whatever the package selection reports meanwhile.
    m_failurePage = -1;
    showNotice(notice);
}

bool Widget::boardWaitsForFirmware() const
{
    for (const FInfo *card : m_model->root()->children) {
        if (card->needsFirmware)
            return true;
    }
    return false;
}

void Widget::beginUpgradeRun(const UpgradePlan &plan)
{
    // The run's parts are fixed now: progress goes to them whatever the ticks say later,
    // and a tree rebuilt during the run finds them again by card and part.
    m_runParts = plan.selectedParts;
    FirmwareTree::resetRunProgress(m_model->root(), m_runParts);
    clearNotice();
    m_upgrading = true;
    setUpgradeControlsEnabled(false);
    setTreeReadOnly(true);
    ControlDataModel::instance()->upgradePlan = plan;
    setAlarmPaused(true);
    UpgradeActivity::instance()->setRunning(true);
}

void Widget::setUpgradeControlsEnabled(bool enabled)
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_selectButton, m_checkVersionButton, m_navOutput,
                                                       m_navAlarm, m_navSelfCheck})
        w->setEnabled(enabled);
    // Reconnect stays held for its own while after a press.
    m_reconnectButton->setEnabled(enabled && !m_buttonTimer->isActive());
    m_startButton->setEnabled(enabled && !m_pathEdit->text().isEmpty() && !m_packageThread);
    m_headerCheck->setEnabled(enabled);
    m_tree->setEnabled(true);
}

void Widget::setTreeReadOnly(bool readOnly)
{
    FirmwareTree::setCheckable(m_model->root(), !readOnly);
    FirmwareTree::setCheckable(m_captureModel->root(), !readOnly);
    m_model->announceLayoutChange();
}

void Widget::change_progressbar(ST_UpgradeProcessData d)
{
    FirmwareTree::applyProgress(m_model->root(), d, m_runParts);
    m_model->announceLayoutChange();
}

// ---------------------------------------------------------------- the end of a run

void Widget::endUpgrade()
{
    m_upgrading = false;
    setUpgradeControlsEnabled(true);
    setTreeReadOnly(false);
    setAlarmPaused(false);
    releaseDeviceLink();
    UpgradeActivity::instance()->setRunning(false);
}

void Widget::showUpgradeFailure()
{
    const LanguageTable &t = languageTable();
    ControllerFirewareUpgrade::Failure failure;
    if (auto *upgrader = qobject_cast<ControllerFirewareUpgrade *>(
            MainController::instance()->controller(ControllerFirewareUpgrade::Kind)))
        failure = upgrader->lastFailure();
    FirmwareTree::markRunFailed(m_model->root(), m_runParts, failure.cardType, failure.partType);
    m_model->announceLayoutChange();

    // The part by its names in the tree, and the reason as the controller logged it.
    const FInfo *failed = nullptr;
    for (const FInfo *card : m_model->root()->children) {
        for (const FInfo *part : card->children) {
            if (!failed && part->cardType == failure.cardType && part->partType == failure.partType)
                failed = part;
        }
    }
    QString text = t.zhUpgradeFailureTip;
    if (failed && !failure.expectedVersion.isEmpty())
        text = t.zhUpgradeWrongVersionTip.arg(failed->name, failed->parent->name,
                                              failure.reportedVersion.isEmpty() ? QStringLiteral("\"\"")
                                                                                : failure.reportedVersion,
                                              failure.expectedVersion);
    else if (failed && !failure.message.isEmpty())
        text = t.zhUpgradePartFailedTip.arg(failed->name, failed->parent->name, failure.message);
    else if (!failure.message.isEmpty())
        text = t.zhUpgradeFailedReasonTip.arg(failure.message);
    showTip(text, true, false);
    showNotice(text);
}

void Widget::onUpgradeActivity(bool running)
{
    // While a run goes on the other pages may not talk to the chassis: the board would
    // abandon the image for their request.
    m_outputPage->setEnabled(!running);
    m_selfTestPage->setEnabled(!running);
    if (running)
        return;
    // What was held back goes out now, in the order the chassis is first asked: the
    // versions, then the output page's read of its card.
    if (m_versionsHeld) {
        m_versionsHeld = false;
        refreshVersions(false);
    }
    if (m_outputsHeld) {
        m_outputsHeld = false;
        emit sendfirewaretooutputwidget(m_heldOutputs);
        m_heldOutputs.clear();
    }
}

// ---------------------------------------------------------------- reconnect

void Widget::againConnectButton_clicked()
{
    const LanguageTable &t = languageTable();
    if (m_upgrading) {
        // A power resume during a run: the run reopens the port itself when it restarts
        // the equipment.
        showTip(t.zhUpgradeRunningTip, true, true);
        return;
    }
    if (boardWaitsForFirmware()) {
        // A greeting would go into its bootloader; only the upgrade of its MCU helps it.
        showTip(m_statusTipOfBootloader, true, false);
        return;
    }
    showLoadingTip();
    QCoreApplication::processEvents();
    if (m_reconnectAllowed) {
        showTip(t.zhSerialportIsConnectingTip, true, false);
        m_headerCheck->setCheckState(Qt::Unchecked);
        m_reconnectAllowed = false;
        m_reconnectButton->setEnabled(false);
        m_reconnectButton->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        m_buttonTimer->start(ReconnectHoldMs);
        setAlarmPaused(false);
        MainController::instance()->queryControllerLater(
            {kindOf(ReplyKind::Fireware), ReconnectAll, QString()});
    }
    if (m_producerMode) {
        // The last run again, on the freshly connected equipment. Nothing else may talk to
        // the chassis until it ends; the versions are asked for afterwards.
        const UpgradePlan plan = ControlDataModel::instance()->upgradePlan;
        if (!plan.files.isEmpty()) {
            beginUpgradeRun(plan);
            MainController::instance()->commandControllerLater({kindOf(ReplyKind::Upgrade), 0, QString()});
            return;
        }
        qInfo() << "producer mode: no earlier upgrade run to repeat";
    }
    refreshVersions(false);
}

void Widget::buttonTimerFunc()
{
    m_buttonTimer->stop();
    m_reconnectAllowed = true;
    m_applyButton->setEnabled(true);
    m_reconnectButton->setEnabled(!m_upgrading);
    m_reconnectButton->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void Widget::askToPrepareAdapter(const QString &portName, const QString &adapterName)
{
    // Writing an adapter's EEPROM is the operator's decision, never the program's.
    AdapterConsentDialog ask(languageTable().zhAdapterNotPreparedTip.arg(adapterName, portName), this);
    setOverlay(85);
    const int answer = ask.runModal();
    hideOverlay();
    if (answer != DialogWidget::Accepted) {
        qInfo().noquote() << "the operator left the adapter of" << portName << "unprepared";
        return;
    }
    qInfo().noquote() << "the operator asked to prepare the adapter of" << portName;
    MainController::instance()->commandControllerLater(
        {kindOf(ReplyKind::Upgrade), ControllerFirewareUpgrade::CodePrepareAdapter, portName});
}

// ---------------------------------------------------------------- notice and header box

void Widget::showNotice(const QString &text, bool warning)
{
    // The amber of the status row's warnings; the red has 5.1:1 on the page's grey.
    m_noticeLabel->setStyleSheet(warning ? QStringLiteral("color:#E98F07;")
                                         : QStringLiteral("color:rgb(255,96,96);"));
    m_noticeLabel->setText(text);
    m_noticeLabel->setToolTip(text);
}

void Widget::clearNotice()
{
    m_noticeLabel->clear();
    m_noticeLabel->setToolTip(QString());
}

void Widget::syncHeaderCheck()
{
    const bool all = !m_model->root()->children.isEmpty() && FirmwareTree::allCardsChecked(m_model->root());
    // Only the box's look: its state-change handler would tick or untick the tree.
    const QSignalBlocker block(m_headerCheck);
    m_headerCheck->setCheckState(all ? Qt::Checked : Qt::Unchecked);
}
