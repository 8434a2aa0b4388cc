// The main window's status row, its dimming overlay and loading tip, and the pause of the
// chassis' reports and the device link that a query holds.
#include "widgets/widget.h"

#include "datamodel/controldatamodel.h"
#include "widgets/dialogwidget.h"
#include "widgets/equipmentselftestwidget.h"
#include "widgets/loadtipwidget.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTimer>

namespace {

constexpr int TipMs = 5000;
constexpr int LoadingMs = 10000;

} // namespace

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
