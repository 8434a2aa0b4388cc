#pragma once
// The thread loop both decoders share: received chunks queue up under a mutex, and the
// thread takes them all at once and works through the batch outside the lock, so the
// link's read thread can keep queueing meanwhile.
//
// Threads: startDecoder, stopDecoder and appendData may be called from any thread;
// processBatch runs on this thread. A derived class calls stopDecoder() in its own
// destructor, before its members go.
#include <QByteArray>
#include <QList>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

class ChunkQueueThread : public QThread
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

protected:
    void run() override;
    // Works through one batch, oldest chunk first; false ends the thread.
    virtual bool processBatch(const QList<QByteArray> &batch) = 0;
    // Called by restartStream after the stream changed; any thread.
    virtual void clearStreamState() {}
    // Decoder thread: the batch being worked through still belongs to the current stream.
    bool batchIsCurrent() const { return m_batchEpoch == m_epoch.load(); }

private:
    // Standard primitives rather than Qt's, so that the thread sanitizer sees the locking.
    std::condition_variable m_wake;
    std::mutex m_mutex; // guards m_stop and m_queue; m_epoch changes under it
    bool m_stop = false;
    QList<QByteArray> m_queue;
    std::atomic<quint64> m_epoch{0};
    quint64 m_batchEpoch = 0; // decoder thread only
};
