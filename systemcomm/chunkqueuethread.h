#pragma once
// The thread loop both decoders share: received chunks queue up under a mutex, and the
// thread takes them all at once and works through the batch outside the lock, so the
// link's read thread can keep queueing meanwhile.
//
// Threads: startDecoder, stopDecoder and appendData may be called from any thread;
// processBatch runs on this object's own thread. A derived class calls stopDecoder() in
// its own destructor, before its members go. The thread is a std::thread joined by
// stopDecoder (or by the next start after it ended by itself), with standard locking
// throughout, so the thread sanitizer sees every hand-over.
#include <QByteArray>
#include <QList>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class ChunkQueueThread : public QObject
{
    Q_OBJECT
public:
    explicit ChunkQueueThread(QObject *parent = nullptr);
    ~ChunkQueueThread() override;

    bool startDecoder();
    bool stopDecoder();
    bool appendData(const QByteArray &chunk);
    // A new byte stream begins (the port was opened again or changed mode): the queued
    // chunks are dropped, a batch being worked through is abandoned, and the derived
    // decoder forgets what it had half assembled (clearStreamState).
    void restartStream();
    // Between a start and the end of the loop (a stop, or processBatch asking to end).
    bool isRunning() const { return m_running.load(); }
    // Waits up to timeoutMs for the loop to end; true when it is not running (any thread
    // but this object's own).
    bool waitUntilEnded(int timeoutMs);

protected:
    // The thread's body; a derived class may wrap it.
    virtual void run();
    // Works through one batch, oldest chunk first; false ends the thread.
    virtual bool processBatch(const QList<QByteArray> &batch) = 0;
    // Called by restartStream after the stream changed; any thread.
    virtual void clearStreamState() {}
    // Decoder thread: the batch being worked through still belongs to the current stream.
    bool batchIsCurrent() const { return m_batchEpoch == m_epoch.load(); }

private:
    void threadMain();

    std::mutex m_threadMutex; // serialises start and stop; guards m_thread
    std::thread m_thread;
    std::atomic<bool> m_running{false};

    std::condition_variable m_wake;
    std::condition_variable m_ended; // with m_mutex: the loop has ended
    std::mutex m_mutex; // guards m_stop and m_queue; m_epoch changes under it
    bool m_stop = false;
    QList<QByteArray> m_queue;
    std::atomic<quint64> m_epoch{0};
    quint64 m_batchEpoch = 0; // decoder thread only
};
