#include "widgets/loaddingthread.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

namespace {
constexpr int tickMs = 500;
}

LoaddingThread::LoaddingThread(QObject *parent) : QThread(parent) {}

LoaddingThread::~LoaddingThread()
{
    m_stopRequested = true;
    {
        QMutexLocker lock(&m_mutex);
        m_quitting = true;
        m_wake.wakeAll();
    }
    wait();
}

void LoaddingThread::startSteps()
{
    QMutexLocker lock(&m_mutex);
    m_stopRequested = false;
    if (m_leaving && isRunning()) {
        // The thread saw the stop flag a moment ago and is on its way out; let it go,
        // then start afresh.
        lock.unlock();
        wait();
        lock.relock();
    }
    m_leaving = false;
    start(QThread::InheritPriority); // no effect while the thread is running
}

void LoaddingThread::requestStop()
{
    m_stopRequested = true;
}

void LoaddingThread::run()
{
    QMutexLocker lock(&m_mutex);
    while (!m_stopRequested) {
        QDeadlineTimer deadline(tickMs);
        while (!m_quitting && !deadline.hasExpired())
            m_wake.wait(&m_mutex, deadline);
        if (m_quitting)
            break;
        lock.unlock();
        emit updateLoadding();
        lock.relock();
    }
    m_leaving = true;
}
