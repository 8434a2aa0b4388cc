#include "systemcomm/syncispdatadecoder.h"

#include "systemcomm/boardidentity.h"
#include "systemcomm/decoderflags.h"

namespace {

// A board's identification ends a bootloader exchange.
bool containsEndMarker(const QByteArray &chunk)
{
    return BoardIdentity::of(chunk) != BoardIdentity::Board::None;
}

CommonType::ST_CmdType tag(int kind, int code)
{
    CommonType::ST_CmdType type;
    type.kind = kind;
    type.code = code;
    return type;
}

} // namespace

SyncISPDataDecoder::SyncISPDataDecoder(QObject *parent) : ChunkQueueThread(parent)
{
    CommonType::registerMetaTypes();
}

SyncISPDataDecoder::~SyncISPDataDecoder()
{
    stopDecoder();
}

bool SyncISPDataDecoder::processBatch(const QList<QByteArray> &batch)
{
    for (const QByteArray &chunk : batch) {
        if (!batchIsCurrent())
            return true; // bytes of a stream that was closed meanwhile
        if (chunk.isEmpty())
            continue;
        DecoderFlags::bootloaderReply().store(true);
        if (containsEndMarker(chunk)) {
            // The rest of the batch belongs to an exchange that is over.
            emit signal_praseData(tag(13, 0), chunk);
            return false;
        }
        emit signal_praseData(tag(8, 0), chunk);
    }
    return true;
}
