#pragma once

#include <QObject>

// Whether a firmware upgrade is running, for the whole window. While it runs the board
// must hear nothing but the transfer: a read of the output card, a self-check or a
// version query would make it abandon the image. The main window sets it when a run
// starts and clears it with the run's result; pages read it, disable what would talk to
// the chassis while it is set, and send what they held back when runningChanged(false)
// comes. GUI thread only.
class UpgradeActivity : public QObject
{
    Q_OBJECT
public:
    static UpgradeActivity *instance();

    bool running() const { return m_running; }
    // Emits runningChanged when the state changes.
    void setRunning(bool running);

signals:
    void runningChanged(bool running);

private:
    UpgradeActivity() = default;
    bool m_running = false;
};
