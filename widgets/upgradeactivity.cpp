#include "widgets/upgradeactivity.h"

#include <QDebug>

UpgradeActivity *UpgradeActivity::instance()
{
    // Created on first use in the GUI thread and never destroyed, like the other
    // process-wide holders.
    static auto *activity = new UpgradeActivity;
    return activity;
}

void UpgradeActivity::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    qInfo() << (running ? "upgrade running: other chassis conversations are held back"
                        : "upgrade over: the chassis is free for other conversations");
    emit runningChanged(running);
}
