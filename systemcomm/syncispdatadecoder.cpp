#include "systemcomm/syncispdatadecoder.h"

#include "systemcomm/boardidentity.h"
#include "systemcomm/decoderflags.h"
#include "systemcontrol/shared/replykind.h"

namespace {

// The answer to one request is short; a board that keeps talking only has its last
// bytes kept, enough for a pattern that straddles two reads.
constexpr int kAnswerLimit = 4096;
constexpr int kPatternTail = 3;

// A board's identification ends a bootloader exchange.
bool containsEndMarker(const QByteArray &answer)
{
    return BoardIdentity::of(answer) != BoardIdentity::Board::None;
}

CommonType::ST_CmdType tag(ReplyKind kind, int code)
{
    CommonType::ST_CmdType type;
    type.kind = kindOf(kind);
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

void SyncISPDataDecoder::startReply()
{
    // The read thread never queues an empty chunk, so an empty one marks the boundary.
    appendData(QByteArray());
}

void SyncISPDataDecoder::setDataReplies(bool on)
{
    m_dataReplies = on;
}

void SyncISPDataDecoder::clearStreamState()
{
    m_dataReplies = false;
}

void SyncISPDataDecoder::run()
{
    m_answer.clear();
    ChunkQueueThread::run();
}

bool SyncISPDataDecoder::processBatch(const QList<QByteArray> &batch)
{
    for (const QByteArray &chunk : batch) {
        if (!batchIsCurrent())
            return true; // bytes of a stream that was closed meanwhile
        if (chunk.isEmpty()) {
            m_answer.clear();
            continue;
        }
        DecoderFlags::bootloaderReply().store(true);
        if (m_dataReplies) {
            m_answer.clear();
            emit signal_praseData(tag(ReplyKind::BootloaderReply, ReplyCode::RawData), chunk);
            continue;
        }
        m_answer.append(chunk);
        if (containsEndMarker(m_answer)) {
            DecoderFlags::identifiedBoard().store(int(BoardIdentity::of(m_answer)));
            // The rest of the batch belongs to an exchange that is over.
            emit signal_praseData(tag(ReplyKind::BoardIdentity, ReplyCode::RawData), m_answer);
            m_answer.clear();
            return false;
        }
        if (m_answer.size() > kAnswerLimit)
            m_answer = m_answer.right(kPatternTail);
        emit signal_praseData(tag(ReplyKind::BootloaderReply, ReplyCode::RawData), chunk);
    }
    return true;
}
