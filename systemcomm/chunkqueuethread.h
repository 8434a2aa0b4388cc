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
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

class ChunkQueueThread : public QThread
{
    Q_OBJECT
public:
    explicit ChunkQueueThread(QObject *parent = nullptr);
    ~ChunkQueueThread() override;

    bool startDecoder();
    bool stopDecoder();
    bool appendData(const QByteArray &chunk);

protected:
    void run() override;
    // Works through one batch, oldest chunk first; false ends the thread.
    virtual bool processBatch(const QList<QByteArray> &batch) = 0;

private:
    QWaitCondition m_wake;
    QMutex m_mutex; // guards m_stop and m_queue
    bool m_stop = false;
    QList<QByteArray> m_queue;
};
