#pragma once
// The EMB decoder thread of a link in normal mode: reassembles reply frames from the
// received chunks, unpacks each one, tags it from its command code and announces it.
// The chassis' own log lines go to the "MCU" device log.
//
// Threads: appendData, startDecoder and stopDecoder may be called from any thread;
// the queue and stop flag sit under the decoder's mutex. Frames are cut and unpacked
// on the decoder thread, outside that mutex, and every signal is emitted there. The
// reassembly buffer belongs to this decoder (one per link) and has a mutex of its own;
// it starts empty with every new stream (restartStream).
#include "systemcomm/unpackgepara.h"
#include "systemcontrol/shared/commontype.h"
#include "systemcontrol/shared/replykind.h"

#include "systemcomm/chunkqueuethread.h"

#include <QByteArray>

#include <memory>

class SyncDataDecoder : public ChunkQueueThread
{
    Q_OBJECT
public:
    explicit SyncDataDecoder(QObject *parent = nullptr);
    ~SyncDataDecoder() override; // stops and joins the thread

    // Set (by the decoder thread) when a handshake reply whose data bytes 1..4 carry
    // DeviceIdentity::Identifier was decoded. The link clears it before each handshake
    // and its wait ends as soon as it is set.
    bool identifiedHandshakeSeen() const;
    void clearIdentifiedHandshake();

    // Bytes waiting in the reassembly buffer for the rest of their frame.
    int pendingByteCount() const;

    // The per-chunk hex dumps and fragment notices ("[decoder] partPacket: ", "[decoder]
    // part: ", "incomplete packet!!!", ...) are written at debug level, and only when
    // this is on. Off until the owner (the link, from the program configuration's
    // "Log/traceFrames") turns it on. Any thread; a batch being cut keeps the value it
    // started with.
    bool traceFrames() const;
    void setTraceFrames(bool enabled);

    // Replies of this link whose checksum did not match, since the last take. Such
    // replies are still dispatched (peers may get the checksum wrong); the first one after
    // a take is logged, the rest only counted.
    quint64 checksumMismatches() const;
    // Returns the count and starts it again from 0 (the link does this when it closes
    // and logs the count).
    quint64 takeChecksumMismatches();

signals:
    void signal_praseData(CommonType::ST_CmdType type, QByteArray data); // declared, never emitted
    void signal_praseEMBData(CommonType::ST_CmdType type, UnPackgePara data);

protected:
    bool processBatch(const QList<QByteArray> &batch) override;
    void clearStreamState() override;

private:
    struct Private;

    void handleFrame(const QByteArray &frame);
    void dispatch(const UnPackgePara &para);
    void emitTag(ReplyKind kind, int code, const UnPackgePara &para);

    std::unique_ptr<Private> m_d;
};
