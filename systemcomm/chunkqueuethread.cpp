#include "systemcomm/chunkqueuethread.h"

#include <QMutexLocker>

namespace {
// The idle wait only bounds how long a lost wake-up could go unnoticed.
constexpr unsigned long kIdleWaitMs = 1000;
} // namespace

ChunkQueueThread::ChunkQueueThread(QObject *parent) : QThread(parent) {}

ChunkQueueThread::~ChunkQueueThread()
{
    stopDecoder();
}

bool ChunkQueueThread::startDecoder()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stop = false;
        m_queue.clear();
    }
    start(QThread::InheritPriority);
    return true;
}

bool ChunkQueueThread::stopDecoder()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stop = true;
        m_queue.clear();
        m_wake.wakeAll();
    }
    if (isRunning())
        wait();
    return true;
}

bool ChunkQueueThread::appendData(const QByteArray &chunk)
{
    {
        QMutexLocker lock(&m_mutex);
        m_queue.append(chunk);
    }
    m_wake.wakeAll();
    return true;
}

void ChunkQueueThread::restartStream()
{
    {
        QMutexLocker lock(&m_mutex);
        m_queue.clear();
        ++m_epoch;
    }
    clearStreamState();
}

void ChunkQueueThread::run()
{
    for (;;) {
        QList<QByteArray> batch;
        {
            QMutexLocker lock(&m_mutex);
            // Checked before waiting too, so a stop that came while the last batch was
            // being worked through is not slept through.
            if (m_stop)
                break;
            if (m_queue.isEmpty() && !m_wake.wait(&m_mutex, kIdleWaitMs))
                continue;
            if (m_stop)
                break;
            if (m_queue.isEmpty())
                continue;
            batch.swap(m_queue);
            m_batchEpoch = m_epoch.load();
        }
        if (!processBatch(batch))
            break;
    }
}
