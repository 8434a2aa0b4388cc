#include "systemcomm/chunkqueuethread.h"


namespace {
// The idle wait only bounds how long a lost wake-up could go unnoticed.
constexpr std::chrono::milliseconds kIdleWait{1000};
} // namespace

ChunkQueueThread::ChunkQueueThread(QObject *parent) : QThread(parent) {}

ChunkQueueThread::~ChunkQueueThread()
{
    stopDecoder();
}

bool ChunkQueueThread::startDecoder()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_stop = false;
        m_queue.clear();
    }
    start(QThread::InheritPriority);
    return true;
}

bool ChunkQueueThread::stopDecoder()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_stop = true;
        m_queue.clear();
        m_wake.notify_all();
    }
    if (isRunning())
        wait();
    // The thread's last touch of the members came before its last unlock of the mutex;
    // taking it once more orders that before whatever the caller does next (Qt's own
    // join is invisible to the thread sanitizer).
    std::lock_guard<std::mutex> joined(m_mutex);
    return true;
}

bool ChunkQueueThread::appendData(const QByteArray &chunk)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_queue.append(chunk);
    }
    m_wake.notify_all();
    return true;
}

void ChunkQueueThread::restartStream()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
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
            std::unique_lock<std::mutex> lock(m_mutex);
            // Checked before waiting too, so a stop that came while the last batch was
            // being worked through is not slept through.
            if (m_stop)
                break;
            if (m_queue.isEmpty() && m_wake.wait_for(lock, kIdleWait) == std::cv_status::timeout)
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
