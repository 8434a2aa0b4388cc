#pragma once

#include <QObject>

// Tells when the machine woke from sleep. On Linux it listens to logind's
// PrepareForSleep signal on the system bus; without a system bus it stays silent.
// Lives in the GUI thread.
class PowerResume : public QObject
{
    Q_OBJECT
public:
    explicit PowerResume(QObject *parent = nullptr);
    // Whether the watch is in place.
    bool watching() const { return m_watching; }

signals:
    void resumed();

public slots:
    // logind's signal: true before sleeping, false after waking.
    void onPrepareForSleep(bool goingToSleep);

private:
    bool m_watching = false;
};
