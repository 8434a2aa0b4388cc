#pragma once
// The EMB decoder thread of a link in normal mode: reassembles reply frames from the
// received chunks, unpacks each one, tags it from its command code and announces it.
// The chassis' own log lines go to the "MCU" device log.
//
// Threads: appendData, startDecoder and stopDecoder may be called from any thread;
// the queue and stop flag sit under the decoder's mutex. Frames are cut and unpacked
// on the decoder thread, outside that mutex, and every signal is emitted there. The
// reassembly buffer is one for the whole process (all EMB decoders share it) and has a
// mutex of its own.
#include "systemcomm/unpackgepara.h"
#include "systemcontrol/commontype.h"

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

    // Replies of this link whose checksum did not match, since the last take. Such
    // replies are still dispatched (peers may get the checksum wrong); the first one after
    // a take is logged, the rest only counted.
    quint64 checksumMismatches() const;
    // Returns the count and starts it again from 0 (the link does this when it closes
    // and logs the count).
    quint64 takeChecksumMismatches();

    // Bytes waiting in the shared reassembly buffer for the rest of their frame.
    static int pendingByteCount();
    // Drops those bytes, for a caller that knows they can never be completed (a test
    // between cases). The program keeps them across closing and re-opening a port.
    static void discardPendingBytes();

signals:
    void signal_praseData(CommonType::ST_CmdType type, QByteArray data); // declared, never emitted
    void signal_praseEMBData(CommonType::ST_CmdType type, UnPackgePara data);

protected:
    bool processBatch(const QList<QByteArray> &batch) override;

private:
    struct Private;

    void handleFrame(const QByteArray &frame);
    void dispatch(const UnPackgePara &para);
    void emitTag(int kind, int code, const UnPackgePara &para);

    std::unique_ptr<Private> m_d;
};
