// The main window as a window: hidden to the tray, the confirmed quit with its last host
// report, and the keys: Alt+arrow moves the window to the next screen, the keyboard hook's
// trigger moves the mouse cursor there.
#include "widgets/widget.h"

#include "common/languagetable.h"
#include "datamodel/controldatamodel.h"
#include "systemcontrol/controllerequipmentalarm.h"
#include "systemcontrol/maincontroller.h"
#include "widgets/msgbox.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTreeView>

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
    auto *alarm = qobject_cast<ControllerEquipmentAlarm *>(
        MainController::instance()->controller(ControllerEquipmentAlarm::Kind));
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
