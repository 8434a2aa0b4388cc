#pragma once

#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <atomic>

// Ticks the loading animation: every 500 ms it emits updateLoadding() (queued to the GUI
// thread) until a stop is requested. A stop lets the current 500 ms finish and delivers
// at most one more tick; destruction cuts the sleep short and joins the thread.
//
// Threads: startSteps(), requestStop() and the destructor are called on the GUI thread;
// run() is the only code on the thread itself. The stop flag is atomic; m_mutex guards
// m_quitting and m_leaving, and m_wake ends a sleep early only when the object goes away.
class LoaddingThread : public QThread
{
    Q_OBJECT
public:
    explicit LoaddingThread(QObject *parent = nullptr);
    ~LoaddingThread() override;

    // Clears the stop flag and runs the ticks. A thread that is still running (stopped
    // less than 500 ms ago) simply goes on; no second thread is started.
    void startSteps();
    // The thread ends after its current sleep. Does not wait.
    void requestStop();
    bool stopRequested() const { return m_stopRequested.load(); }

signals:
    void updateLoadding();

protected:
    void run() override;

private:
    std::atomic<bool> m_stopRequested{false};
    QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_quitting = false; // the destructor is waiting for the thread
    bool m_leaving = false;  // run() has decided to return
};
