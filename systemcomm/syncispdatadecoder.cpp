#include "systemcomm/syncispdatadecoder.h"

#include "systemcomm/decoderflags.h"

namespace {

// What the boards send when a bootloader exchange is over, matched in the lower-case
// hex text of a chunk, so a marker may start in the middle of a byte.
const char *const kEndMarkers[] = {"33564546", "ffffffff", "3356456b"};

bool containsEndMarker(const QByteArray &chunk)
{
    const QByteArray hex = chunk.toHex();
    for (const char *marker : kEndMarkers) {
        if (hex.contains(marker))
            return true;
    }
    return false;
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
