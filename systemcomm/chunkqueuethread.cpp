#include "systemcomm/chunkqueuethread.h"

#include <pthread.h>

namespace {
// The idle wait only bounds how long a lost wake-up could go unnoticed.
constexpr std::chrono::milliseconds kIdleWait{1000};
} // namespace

ChunkQueueThread::ChunkQueueThread(QObject *parent) : QObject(parent) {}

ChunkQueueThread::~ChunkQueueThread()
{
    stopDecoder();
}

bool ChunkQueueThread::startDecoder()
{
    std::lock_guard<std::mutex> threadLock(m_threadMutex);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = false;
        m_queue.clear();
    }
    if (m_running.load())
        return true; // already running: it goes on with the emptied queue
    if (m_thread.joinable())
        m_thread.join(); // ended by itself earlier
    m_running = true;
    try {
        m_thread = std::thread(&ChunkQueueThread::threadMain, this);
    } catch (const std::system_error &) {
        m_running = false;
        return false;
    }
    return true;
}

bool ChunkQueueThread::stopDecoder()
{
    std::lock_guard<std::mutex> threadLock(m_threadMutex);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_queue.clear();
        m_wake.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
    return true;
}

bool ChunkQueueThread::appendData(const QByteArray &chunk)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.append(chunk);
    }
    m_wake.notify_all();
    return true;
}

void ChunkQueueThread::restartStream()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.clear();
        ++m_epoch;
    }
    clearStreamState();
}

void ChunkQueueThread::threadMain()
{
    // The name shows in debuggers and in the sanitizers' reports (at most 15 characters).
    const QByteArray name = metaObject()->className();
    pthread_setname_np(pthread_self(), name.left(15).constData());
    run();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_running = false;
    m_ended.notify_all();
}

bool ChunkQueueThread::waitUntilEnded(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_running.load(); });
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
