// The main window's behaviour: firmware tree, package selection, upgrades, results,
// navigation, tray, quitting and the keyboard shortcuts.
#include "widgets/widget.h"

#include "datamodel/controldatamodel.h"
#include "datamodel/firmwaretree.h"
#include "datamodel/usersettings.h"
#include "languagetable.h"
#include "outputsetwidget.h"
#include "package/packageloader.h"
#include "package/packagematcher.h"
#include "package/packagereader.h"
#include "package/upgradeitembuilder.h"
#include "systemcontrol/controllerequipmentalarm.h"
#include "systemcontrol/controllerfirewareupgrade.h"
#include "systemcontrol/maincontroller.h"
#include "systemcontrol/resultmodel.h"
#include "widgets/adapterconsentdialog.h"
#include "widgets/dialogwidget.h"
#include "widgets/equipmentalarmwidget.h"
#include "widgets/equipmentselftestwidget.h"
#include "widgets/loadtipwidget.h"
#include "widgets/msgbox.h"
#include "widgets/mymodel.h"
#include "widgets/packagefolderdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QWindow>

namespace {

constexpr int FirewareKind = 1;
constexpr int VersionQuery = 2;
constexpr int AlarmKind = 10;
constexpr int ChangeProgramList = 1;
constexpr int ChangeVersions = 5;
constexpr int TipMs = 5000;
constexpr int LoadingMs = 10000;
constexpr int ApplyHoldMs = 5000;

bool componentSwitch(const QString &key)
{
    return ControlDataModel::instance()->inforOfConfig.componentEnabled(key);
}

} // namespace

// ---------------------------------------------------------------- tree and versions

void Widget::firewaremodel_data_change(int changeDataType, int)
{
    if (changeDataType == ChangeProgramList)
        rebuildTree();
    else if (changeDataType == ChangeVersions)
        copyVersions();
}

void Widget::rebuildTree()
{
    m_model->clearCards();
    const FirewareModel snapshot(ControlDataModel::instance()->firewareModel);
    FInfo built;
    const std::list<ST_OutputWidgetData> outputs =
        FirmwareTree::build(&built, snapshot.programs(), componentSwitch);
    for (FInfo *card : built.children)
        m_model->appendCard(card);
    built.children.clear();

    if (!m_pathEdit->text().isEmpty() && !m_package.descriptionPath.isEmpty()) {
        m_package.files = PackageReader::readPackageDescription(m_package.descriptionPath, m_package);
        PackageMatcher::matchTree(m_model->root(), m_package.files);
        showSigner();
    }
    applyPackageVersions();

    if (m_upgrading) {
        // Rebuilt during a run (Reconnect in producer mode): the fresh nodes are as
        // read-only as the old ones, the tree is shown at once, and the output page gets
        // its cards, and reads one, only when the run is over.
        setTreeReadOnly(true);
        closeLoadingTip();
        m_heldOutputs = outputs;
        m_outputsHeld = true;
    } else {
        emit sendfirewaretooutputwidget(outputs);
    }
    syncHeaderCheck();
    m_tree->expandAll();
    m_model->announceLayoutChange();
    setAlarmPaused(false);
    releaseDeviceLink();

    // The versions are asked for once by themselves after the first cards arrived, so
    // the operator does not have to press the check-version button.
    if (!m_firstTreeBuilt && !m_model->root()->children.isEmpty() && !boardWaitsForFirmware()) {
        m_firstTreeBuilt = true;
        refreshVersions(false);
    }
}

void Widget::copyVersions()
{
    const FirewareModel snapshot(ControlDataModel::instance()->firewareModel);
    FirmwareTree::copyVersions(m_model->root(), snapshot.programs());
    applyPackageVersions();
    // The chassis answered: an earlier failure of the firmware page is over (a self-check's
    // answers bring versions too, and its own failure stays).
    clearFailureTip(FirmwarePage);
    closeLoadingTip();
    m_tree->expandAll();
    m_model->announceLayoutChange();
    // A run asks for the versions after its restart: the run still holds the link.
    if (m_upgrading)
        return;
    setAlarmPaused(false);
    releaseDeviceLink();
}

void Widget::applyPackageVersions()
{
    FirmwareTree::applyPackageVersions(m_model->root(), m_package.files, m_package.versions);
}

void Widget::checkVersion_clicked()
{
    refreshVersions(true);
}

void Widget::refreshVersions(bool clearStatus)
{
    if (clearStatus)
        this->clearStatus();
    if (m_upgrading) {
        // The board hears nothing but the transfer; the versions are read after the run.
        m_versionsHeld = true;
        return;
    }
    // The reports pause only while a query is out: with no card nothing would release
    // them, and the chassis' alarm lights would go stale.
    if (m_model->root()->children.isEmpty())
        return;
    // Its link is closed and stays so until its MCU is written.
    if (boardWaitsForFirmware())
        return;
    setAlarmPaused(true);
    showLoadingTip();
    const QString port = m_model->root()->children.first()->portName;
    MainController::instance()->queryControllerLater({FirewareKind, VersionQuery, port});
}

void Widget::slot_updateBoardPort(QString port)
{
    for (FInfo *card : m_model->root()->children) {
        if (card->name == languageTable().zhBackPanel && card->fileName == QLatin1String("BACK")) {
            card->portName = port;
            if (!card->children.isEmpty())
                card->children.first()->portName = port;
        }
    }
}

void Widget::slot_updateVideoCapturePort(QString)
{
    // The capture card's tree follows the capture list; the window keeps it beside the
    // main tree without showing it.
    m_captureModel->clearCards();
    const QList<ProgramInfo> captures = ControlDataModel::instance()->firewareModel.capturePrograms();
    for (const ProgramInfo &record : captures) {
        if (FInfo *card = FirmwareTree::makeCard(record, componentSwitch))
            m_captureModel->appendCard(card);
    }
    m_captureModel->announceLayoutChange();
}

void Widget::slot_addVideoCaptureInfo(FInfo *info)
{
    if (info)
        m_captureModel->appendCard(info);
}

void Widget::slot_addBackboardInfo(FInfo *info)
{
    if (info)
        m_model->appendCard(info);
}

// ---------------------------------------------------------------- header check box

void Widget::header_checkbutton_click(int state)
{
    const bool checked = state != Qt::Unchecked;
    FirmwareTree::checkAll(m_captureModel->root(), checked);
    m_captureModel->announceLayoutChange();
    if (m_model->cardToggled()) {
        // The box followed a tick in the tree; the tree's other ticks stay as they are.
        m_model->setCardToggled(false);
        m_model->setPartToggled(false);
        return;
    }
    FirmwareTree::checkAll(m_model->root(), checked);
    m_model->announceLayoutChange();
}

void Widget::ChangeHeaderCheck(bool state)
{
    followTreeTicks(m_model, state);
}

void Widget::VideoCaptureChangeHeaderCheck(bool state)
{
    followTreeTicks(m_captureModel, state);
}

void Widget::followTreeTicks(MyModel *model, bool state)
{
    if (model->cardToggled()) {
        m_headerCheck->setCheckState(state ? Qt::Checked : Qt::Unchecked);
    } else if (model->partToggled()) {
        if (FirmwareTree::allCardsChecked(model->root())) {
            model->setCardToggled(false);
            m_headerCheck->setCheckState(Qt::Checked);
        } else {
            model->setCardToggled(true);
            m_headerCheck->setCheckState(Qt::Unchecked);
        }
    }
}

// ---------------------------------------------------------------- package selection

void Widget::button_clicked()
{
    PackageFolderDialog dialog(m_lastFolder, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString folder = dialog.chosenFolder();
    if (folder.isEmpty())
        return;
    selectPackageFolder(folder);
}

void Widget::selectPackageFolder(const QString &folder)
{
    if (m_packageThread)
        return; // one package at a time; the button is disabled meanwhile
    m_lastFolder = folder;
    m_packageEntries.clear();
    m_package.moduleId.clear();
    m_signerLabel->clear();
    // What the last selection said (a refusal, a folder without a package) is about that
    // folder, not this one.
    clearNotice();
    if (m_packageTipShown) {
        m_packageTipShown = false;
        clearStatus();
    }
    m_selectButton->setEnabled(false);

    // Unpacking an archive can take a while: it runs off the GUI thread, and the result
    // comes back to it.
    QPointer<Widget> self(this);
    m_packageThread = QThread::create([self, folder] {
        const PackageLoader::Result loaded = PackageLoader::load(folder);
        QMetaObject::invokeMethod(
            qApp,
            [self, folder, loaded] {
                if (self)
                    self->applyPackage(folder, loaded);
            },
            Qt::QueuedConnection);
    });
    // Set after the thread exists, so the start button stays off until the package is read.
    m_pathEdit->setText(QDir::toNativeSeparators(folder));
    m_packageThread->start();
}

void Widget::applyPackage(const QString &folder, const PackageLoader::Result &loaded)
{
    if (m_packageThread) {
        m_packageThread->wait();
        delete m_packageThread;
        m_packageThread = nullptr;
    }
    m_selectButton->setEnabled(!m_upgrading);
    setStartUpdateButton(m_pathEdit->text());
    qDebug().noquote() << "package folder read:" << folder;
    m_package = loaded.description;
    PackageMatcher::matchTree(m_model->root(), m_package.files);
    applyPackageVersions();
    m_packageEntries = loaded.entries;
    syncHeaderCheck();
    m_model->announceLayoutChange();
    const bool usable = !m_package.files.isEmpty();
    showSigner();
    // A folder without a readable description offers nothing: the operator is told so,
    // and why when the package was refused (signature, image hashes).
    if (!m_package.refusal.isEmpty()) {
        // The reason names a fingerprint and what to do: the status row has one line, the
        // notice under the tree shows all of it.
        const QString refused = languageTable().zhPackageRefusedTip.arg(m_package.refusal);
        showTip(refused, true, false);
        showNotice(refused);
        m_packageTipShown = true;
    } else if (loaded.archiveMissing || !usable) {
        showTip(languageTable().zhUpgradeFileNotExitTip, true, true);
        m_packageTipShown = true;
    } else {
        clearFailureTip(FirmwarePage); // a usable package replaces the complaint about an earlier one
        if (!loaded.ignoredArchives.isEmpty()) {
            // Several packages in one folder: the one used and the ones passed over are
            // named, a warning, not a failure.
            QStringList ignoredNames;
            for (const QString &path : loaded.ignoredArchives)
                ignoredNames << QFileInfo(path).fileName();
            showWarningTip(languageTable().zhPackageIgnoredTip.arg(QFileInfo(loaded.usedPath).fileName(),
                                                                   ignoredNames.join(QStringLiteral(", "))));
            m_packageTipShown = true;
        }
    }
    emit packageRead(usable);
}

void Widget::showSigner()
{
    const LanguageTable &t = languageTable();
    if (m_package.isSigned)
        m_signerLabel->setText(t.zhPackageSignedBy.arg(m_package.signer));
    else if (!m_package.files.isEmpty())
        m_signerLabel->setText(t.zhPackageUnsigned);
    else
        m_signerLabel->clear();
}

// ---------------------------------------------------------------- results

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
    MainController::instance()->commandController({AlarmKind, 0, QString()});
}

// ---------------------------------------------------------------- status, overlay, loading

void Widget::showTip(const QString &text, bool red, bool timed)
{
    m_statusLabel->setStyleSheet(red ? QStringLiteral("color:red") : QStringLiteral("color:green"));
    m_statusLabel->setText(text);
    // A long text (a path) may be cut at the row's end; the tool tip keeps it whole.
    m_statusLabel->setToolTip(text);
    m_failurePage = red ? m_stack->currentIndex() : -1;
    if (timed)
        m_tipTimer->start(TipMs);
    else
        m_tipTimer->stop(); // an earlier timed tip must not take this one with it
}

void Widget::clearFailureTip(int page)
{
    if (m_failurePage >= 0 && (page < 0 || page == m_failurePage))
        clearStatus();
}

void Widget::clearStatus()
{
    m_tipTimer->stop();
    m_failurePage = -1;
    m_statusLabel->clear();
    m_statusLabel->setToolTip(QString());
}

void Widget::showWarningTip(const QString &text)
{
    // Amber, as the alarm page's first level: not a failure, not yet a success.
    m_statusLabel->setStyleSheet(QStringLiteral("color:#E98F07"));
    m_statusLabel->setText(text);
    m_statusLabel->setToolTip(text);
    m_failurePage = -1;
    m_tipTimer->stop();
}

void Widget::setOverlay(int percent)
{
    m_overlay->setStyleSheet(
        QStringLiteral("background-color:rgba(0, 0, 0, %1%);border-radius: 0px;").arg(percent));
    m_overlay->setGeometry(rect());
    m_overlay->raise();
    m_overlay->show();
}

void Widget::hideOverlay()
{
    // The self-check page's loading box keeps the window dimmed for as long as it is up:
    // the answers of its run also refresh the versions, which close only the window's own
    // loading tip.
    if (m_selfTestPage && m_selfTestPage->loadingShown())
        return;
    m_overlay->hide();
}

void Widget::showLoadingTip()
{
    setOverlay(85);
    m_loadTip->startLoading();
    m_loadingDialog->showModeless();
    m_loadingTimer->start(LoadingMs);
}

void Widget::closeLoadingTip()
{
    // The tip is gone: its time-out must not clear a pause that someone else set since.
    m_loadingTimer->stop();
    hideOverlay();
    m_loadTip->stopLoading();
    m_loadingDialog->close();
}

void Widget::slot_loadingSetWindStyle(int value)
{
    if (value == 100) {
        m_loadingDialog->close();
        hideOverlay();
        return;
    }
    m_overlay->setStyleSheet(QStringLiteral("background-color:rgba(0, 0, 0, 70%);border-radius: 0px;"));
    m_overlay->setGeometry(rect());
    m_overlay->raise();
    m_overlay->show();
}

void Widget::slot_loadingSetWindStyle()
{
    slot_loadingSetWindStyle(50);
}

void Widget::releaseDeviceLink()
{
    ControlDataModel::instance()->releaseLink();
}

void Widget::setAlarmPaused(bool paused)
{
    // The reports stay paused for a whole run, whatever other results come meanwhile.
    if (!paused && m_upgrading)
        return;
    ControlDataModel::instance()->equipmentAlarmDataModel.alarmPaused = paused;
}

// ---------------------------------------------------------------- navigation

void Widget::showPage(int index)
{
    const QList<QPushButton *> buttons{m_navOutput, m_navAlarm, m_navSelfCheck, m_navFirmware};
    for (int i = 0; i < buttons.size(); ++i)
        buttons.at(i)->setChecked(i == index);
    // The status text belongs to the page it came from: another page starts without it.
    if (m_stack->currentIndex() != index)
        clearStatus();
    m_stack->setCurrentIndex(index);
    m_applyButton->setVisible(index == AlarmPage);
}

void Widget::button_set_clicked()
{
    showPage(OutputPage);
}

void Widget::button_alarm_clicked()
{
    showPage(AlarmPage);
}

void Widget::button_check_clicked()
{
    showPage(SelfCheckPage);
}

void Widget::button_up_clicked()
{
    showPage(FirmwarePage);
}

void Widget::button_help_clicked()
{
    const QString path = QDir::cleanPath(AppFolders::programFilesFolder() + QLatin1Char('/') +
                                         languageTable().zhHelpManualPath);
    const LanguageTable &t = languageTable();
    if (!QFileInfo::exists(path)) {
        qWarning().noquote() << "the manual is missing:" << path;
        showTip(t.zhHelpManualMissingTip.arg(QDir::toNativeSeparators(path)), true, false);
        return;
    }
    // Without a URL handler on the desktop (no xdg-open) nothing would open: the operator
    // is told where the manual is.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        qWarning().noquote() << "no program opens the manual:" << path;
        showTip(t.zhHelpNoHandlerTip.arg(QDir::toNativeSeparators(path)), true, false);
    }
}

void Widget::button3_clicked()
{
    // The alarm page's values go into the user settings file, which the reporters read
    // in every cycle.
    const std::initializer_list<UserSettings::Measure> measures{
        UserSettings::Measure::Cpu, UserSettings::Measure::Gpu, UserSettings::Measure::Memory};
    QString path;
    bool saved = false;
    {
        UserSettings settings;
        path = settings.filePath();
        for (const UserSettings::Measure m : measures)
            settings.setAlarm(m, m_alarmPage->alarm(m));
        saved = settings.sync();
    }
    // Saved means on disk: the file is read again and must hold what the page shows.
    if (saved) {
        const UserSettings written(path);
        for (const UserSettings::Measure m : measures) {
            const UserSettings::Alarm want = m_alarmPage->alarm(m);
            const UserSettings::Alarm got = written.alarm(m);
            saved = saved && got.check == want.check && got.normal == want.normal && got.level == want.level;
        }
    }
    const LanguageTable &t = languageTable();
    if (saved) {
        qInfo().noquote() << "alarm settings saved to" << path;
        showTip(t.zhAlarmSettingsSaved, false, false);
    } else {
        qWarning().noquote() << "alarm settings could not be saved to" << path;
        showTip(t.zhAlarmSettingsSaveFailed.arg(QDir::toNativeSeparators(path)), true, false);
    }
    m_applyButton->setEnabled(false);
    m_buttonTimer->start(ApplyHoldMs);
}

void Widget::button4_clicked() {}

// ---------------------------------------------------------------- window, tray, quit

void Widget::close_widget(bool)
{
    hide();
}

void Widget::on_activatedSysTrayIcon(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::Trigger)
        return;
    if (isVisible())
        hide();
    else
        showFromControlChannel();
}

void Widget::slot_CloseWidget(bool)
{
    const LanguageTable &t = languageTable();
    setOverlay(85);
    Msgbox box(m_upgrading ? t.zhChildCardIsUpgradingIsooTip : t.zhCloseTip, t.zhTip, t.zhOk, t.zhCancel);
    box.setObjectName(QStringLiteral("quitBox"));
    box.centreOver(this);
    if (box.exec() != QDialog::Accepted) {
        hideOverlay();
        return;
    }
    // From now on every host report says that the CPU, GPU and memory checks are off.
    ControlDataModel::instance()->equipmentAlarmDataModel.alarmDisabled = true;
    hideOverlay();
    hide();
    m_tray->hide();
    if (m_quitting)
        return;
    m_quitting = true;
    // One last report tells the chassis so before the link goes, or it would go on judging
    // the host's load by the last report it had. The alarm controller's own thread sends it
    // and waits for it (at most LastReportMs); the GUI thread does not wait: its event loop
    // runs on, the window hidden, until that thread is done, then the application quits.
    auto *alarm = qobject_cast<ControllerEquipmentAlarm *>(MainController::instance()->controller(AlarmKind));
    if (!alarm) {
        QCoreApplication::quit();
        return;
    }
    connect(
        alarm, &ControllerEquipmentAlarm::signal_LastReportDone, this, [] { QCoreApplication::quit(); },
        Qt::QueuedConnection);
    alarm->sendLastReport(LastReportMs);
}

void Widget::closeWidgetAllControl(bool transparent)
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_pathEdit, m_selectButton, m_startButton,
                                                       m_checkVersionButton, m_reconnectButton, m_tree})
        w->setAttribute(Qt::WA_TransparentForMouseEvents, transparent);
}

void Widget::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() == Qt::AltModifier && event->key() == Qt::Key_Left) {
        moveToScreen(-1);
        return;
    }
    if (event->modifiers() == Qt::AltModifier && event->key() == Qt::Key_Right) {
        moveToScreen(1);
        return;
    }
    QWidget::keyPressEvent(event);
}

void Widget::moveToScreen(int step)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QScreen *current = screen();
    const int index = screens.indexOf(current);
    const int target = index + step;
    if (index < 0 || target < 0 || target >= screens.size())
        return; // no screen beyond the first or the last
    const QRect g = screens.at(target)->geometry();
    move(g.topLeft());
}

void Widget::jumpCursorToNextScreen()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;
    if (m_nextScreen < 0)
        m_nextScreen = qMax(0, screens.indexOf(QGuiApplication::primaryScreen()));
    m_nextScreen = (m_nextScreen + 1) % screens.size();
    QCursor::setPos(screens.at(m_nextScreen)->geometry().center());
    setCursor(Qt::ArrowCursor);
}
