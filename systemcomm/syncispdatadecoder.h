#pragma once
// The bootloader decoder thread of a link in bootloader mode: passes every received
// chunk on unchanged and recognises the byte patterns that end a bootloader exchange.
//
// Threads: appendData, startDecoder and stopDecoder may be called from any thread; the
// queue and stop flag sit under the decoder's mutex. Chunks are examined and signals
// emitted on the decoder thread. An end marker ends the thread; the link starts it
// again on the next open.
#include "systemcontrol/commontype.h"

#include "systemcomm/chunkqueuethread.h"

#include <QByteArray>

class SyncISPDataDecoder : public ChunkQueueThread
{
    Q_OBJECT
public:
    explicit SyncISPDataDecoder(QObject *parent = nullptr);
    ~SyncISPDataDecoder() override; // stops and joins the thread

signals:
    void signal_praseData(CommonType::ST_CmdType type, QByteArray data);

protected:
    // False when an end marker was seen and the thread is to end.
    bool processBatch(const QList<QByteArray> &batch) override;
};
