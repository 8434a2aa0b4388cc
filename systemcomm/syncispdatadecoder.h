#pragma once
// The bootloader decoder thread of a link in bootloader mode: passes every received
// chunk on unchanged and recognises the byte patterns that end a bootloader exchange,
// over all bytes received since the request (an answer may arrive in several reads).
//
// Threads: appendData, startReply, startDecoder and stopDecoder may be called from any
// thread; the queue and stop flag sit under the decoder's mutex. Chunks are examined
// and signals emitted on the decoder thread, which alone owns the bytes of the answer
// so far. An end marker ends the thread; the link starts it again on the next open.
#include "systemcontrol/shared/commontype.h"

#include "systemcomm/chunkqueuethread.h"

#include <QByteArray>

#include <atomic>

class SyncISPDataDecoder : public ChunkQueueThread
{
    Q_OBJECT
public:
    explicit SyncISPDataDecoder(QObject *parent = nullptr);
    ~SyncISPDataDecoder() override; // stops and joins the thread

    // A request is about to go out (or the line was just opened): bytes queued from now
    // on make up a new answer. Keeps its place among the queued chunks.
    void startReply();
    // On: the answers are data (flash contents read back), passed on as they come and
    // never taken for a board's identification, which would end the exchange; an erased
    // flash is full of the backplane's 0xFFFFFFFF. Off again at every new stream.
    void setDataReplies(bool on);

signals:
    void signal_praseData(CommonType::ST_CmdType type, QByteArray data);

protected:
    void run() override;
    // False when an end marker was seen and the thread is to end.
    bool processBatch(const QList<QByteArray> &batch) override;
    void clearStreamState() override;

private:
    QByteArray m_answer; // received since the last request; decoder thread only
    std::atomic<bool> m_dataReplies{false}; // set by any thread, read by the decoder thread
};
