#include "systemcomm/syncdatadecoder.h"

#include "applog/applogmacros.h"
#include "systemcomm/dataframepackge.h"
#include "systemcomm/decoderflags.h"
#include "systemcomm/devicelog.h"
#include "systemcomm/embcommands.h"
#include "systemcomm/embframecutter.h"
#include "systemcomm/framemetatypes.h"
#include "systemcomm/linkevents.h"

#include <QtDebug>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// The packer keeps one stored unpack result for the process; unpacking and reading it
// back must not interleave with another decoder doing the same.
std::mutex &unpackMutex()
{
    static std::mutex *const mutex = new std::mutex;
    return *mutex;
}

QString hexText(const quint8 *data, int count)
{
    return QString::fromLatin1(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), count).toHex().toUpper());
}

bool carriesIdentifier(const UnPackgePara &para)
{
    constexpr int offset = DeviceIdentity::IdentifierOffset;
    if (para.len < offset + 4)
        return false;
    const quint32 id = quint32(para.pData[offset]) | quint32(para.pData[offset + 1]) << 8 |
                       quint32(para.pData[offset + 2]) << 16 | quint32(para.pData[offset + 3]) << 24;
    return id == DeviceIdentity::Identifier;
}

} // namespace

struct SyncDataDecoder::Private
{
    std::shared_ptr<spdlog::logger> deviceLog;
    std::atomic<bool> identified{false};
    // Set by the owner's thread, read by the decoder thread.
    std::atomic<bool> traceFrames{false};
    // The reassembly buffer of this link's stream.
    mutable std::mutex partMutex;
    QByteArray part;
    // Written by the decoder thread, taken by the link's closing thread.
    std::atomic<quint64> checksumMismatches{0};
};

SyncDataDecoder::SyncDataDecoder(QObject *parent) : ChunkQueueThread(parent), m_d(std::make_unique<Private>())
{
    CommonType::registerMetaTypes();
    FrameMetaTypes::registerAll();
    m_d->deviceLog = DeviceLog::logger();
}

SyncDataDecoder::~SyncDataDecoder()
{
    stopDecoder();
}

bool SyncDataDecoder::identifiedHandshakeSeen() const
{
    return m_d->identified.load();
}

void SyncDataDecoder::clearIdentifiedHandshake()
{
    m_d->identified.store(false);
}

quint64 SyncDataDecoder::checksumMismatches() const
{
    return m_d->checksumMismatches.load();
}

quint64 SyncDataDecoder::takeChecksumMismatches()
{
    return m_d->checksumMismatches.exchange(0);
}

int SyncDataDecoder::pendingByteCount() const
{
    std::lock_guard<std::mutex> lock(m_d->partMutex);
    return m_d->part.size();
}

void SyncDataDecoder::clearStreamState()
{
    std::lock_guard<std::mutex> lock(m_d->partMutex);
    m_d->part.clear();
}

bool SyncDataDecoder::traceFrames() const
{
    return m_d->traceFrames.load();
}

void SyncDataDecoder::setTraceFrames(bool enabled)
{
    m_d->traceFrames.store(enabled);
}

bool SyncDataDecoder::processBatch(const QList<QByteArray> &batch)
{
    int next = 0;
    bool redundant = false; // more bytes wait in the buffer after the last frame
    const bool trace = traceFrames();
    while (next < batch.size() || redundant) {
        const QByteArray chunk = redundant ? QByteArray() : batch.at(next++);
        EmbFrameCutter::Result cut;
        {
            std::lock_guard<std::mutex> lock(m_d->partMutex);
            // Bytes of a stream that was closed meanwhile never join the new one.
            if (!batchIsCurrent())
                return true;
            EmbFrameCutter cutter(m_d->part);
            cutter.setTraceEnabled(trace);
            cut = cutter.getCompletePacket(chunk);
        }
        if (cut.status == EmbFrameCutter::Incomplete) {
            // A fragment is the normal case on a fast line; worth a line only when tracing.
            if (trace)
                KLOG_DEBUG("incomplete packet!!!");
            redundant = false;
            continue;
        }
        redundant = cut.status == EmbFrameCutter::CompleteWithRest;
        if (!batchIsCurrent())
            return true;
        handleFrame(cut.frame);
    }
    return true;
}

void SyncDataDecoder::handleFrame(const QByteArray &frame)
{
    qInfo().noquote() << "[decoder] complete data: " +
                             hexText(reinterpret_cast<const quint8 *>(frame.constData()), frame.size());

    UnPackgePara para;
    {
        std::lock_guard<std::mutex> lock(unpackMutex());
        DataframePackge &packer = DataframePackge::getInstance();
        // The packer refuses a data length that overruns the frame, and leaves its stored
        // result alone for a frame without a command body; either way that stored result
        // belongs to an earlier frame and must not be announced again.
        if (!packer.unpackPackageData(reinterpret_cast<const quint8 *>(frame.constData()),
                                      quint16(frame.size()))) {
            qWarning("[decoder] frame refused by the unpacker, not dispatched");
            return;
        }
        if (quint8(frame.at(EmbFrame::kOffsetFrameType)) != EmbFrame::kFrameTypeBody) {
            qWarning("[decoder] frame type %u carries no command body, not dispatched",
                     unsigned(quint8(frame.at(EmbFrame::kOffsetFrameType))));
            return;
        }
        packer.getUnpackageData(para);
    }
    const auto *bytes = reinterpret_cast<const quint8 *>(frame.constData());
    if (!DataframePackge::replyChecksumMatches(bytes, quint16(frame.size())) &&
        m_d->checksumMismatches.fetch_add(1) == 0) {
        qWarning("[decoder] reply checksum mismatch (command %08x); the reply is used anyway, and further "
                 "mismatches on this link are counted and logged when it closes",
                 unsigned(para.reqCmdCode));
    }

    qInfo("unPara.reqCmdCode = %08x", unsigned(para.reqCmdCode));
    qInfo("unPara.reqErrCode = %02x", unsigned(para.reqErrCode));
    qInfo("unPara.len = %u", unsigned(para.len));
    qInfo().noquote() << "unPara.pData = " + hexText(para.pData.data(), para.len);

    dispatch(para);
}

void SyncDataDecoder::dispatch(const UnPackgePara &para)
{
    const bool isWrite = para.bodyHead.isWrite;
    switch (para.reqCmdCode) {
    case EmbCommand::Handshake:
        // Flags first, so whoever wakes on the tags already sees them.
        DecoderFlags::handshakeReply().store(true);
        if (carriesIdentifier(para))
            m_d->identified.store(true);
        emitTag(ReplyKind::Handshake, ReplyCode::HandshakeReply, para);
        emitTag(ReplyKind::Fireware, ReplyCode::Identity, para);
        break;
    case EmbCommand::Version:
        emitTag(ReplyKind::Check, ReplyCode::CheckAnswer, para);
        emitTag(ReplyKind::Fireware, ReplyCode::VersionAnswer, para);
        break;
    case EmbCommand::FactoryReset:
        emitTag(ReplyKind::OutSet, ReplyCode::FactoryReset, para);
        break;
    case EmbCommand::OutputTiming:
        emitTag(ReplyKind::OutSet, isWrite ? ReplyCode::TimingWrite : ReplyCode::TimingRead, para);
        break;
    case EmbCommand::TransferState:
        emitTag(ReplyKind::OutSet, ReplyCode::TransferRead, para);
        break;
    // A write reply is tagged too (before the page is told), so that the output controller
    // sees its error code: a refused write is reported, not only undone by the read after it.
    case EmbCommand::OutputSetting104:
        if (isWrite) {
            emitTag(ReplyKind::OutSet, ReplyCode::InterfaceWrite, para);
            emit LinkEvents::instance()->outputInfoChanged(kindOf(ReplyKind::OutSet), 1);
        } else {
            emitTag(ReplyKind::OutSet, ReplyCode::InterfaceRead, para);
        }
        break;
    case EmbCommand::OutputSetting103:
        if (isWrite) {
            emitTag(ReplyKind::OutSet, ReplyCode::OutputModeWrite, para);
            emit LinkEvents::instance()->outputInfoChanged(kindOf(ReplyKind::OutSet), 1);
        } else {
            emitTag(ReplyKind::OutSet, ReplyCode::OutputModeRead, para);
        }
        break;
    case EmbCommand::OutputSetting105:
        if (isWrite) {
            emitTag(ReplyKind::OutSet, ReplyCode::SplitModeWrite, para);
            emit LinkEvents::instance()->outputInfoChanged(kindOf(ReplyKind::OutSet), 0);
        } else {
            emitTag(ReplyKind::OutSet, ReplyCode::SplitModeRead, para);
        }
        break;
    case EmbCommand::TransferBlock:
        emitTag(ReplyKind::Upgrade, ReplyCode::BlockAck, para);
        break;
    case EmbCommand::DeviceLogLine:
        if (para.len > 0) {
            // The text after the first data byte; the chassis may end it C-style with a NUL.
            const char *text = reinterpret_cast<const char *>(para.pData.data()) + 1;
            const size_t available = size_t(para.len) - 1;
            const void *nul = std::memchr(text, '\0', available);
            const size_t length = nul ? size_t(static_cast<const char *>(nul) - text) : available;
            m_d->deviceLog->log(spdlog::level::info, spdlog::string_view_t(text, length));
        }
        break;
    default:
        break;
    }
}

void SyncDataDecoder::emitTag(ReplyKind kind, int code, const UnPackgePara &para)
{
    CommonType::ST_CmdType type;
    type.kind = kindOf(kind);
    type.code = code;
    emit signal_praseEMBData(type, para);
}
