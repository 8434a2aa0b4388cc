#include "systemcomm/syncdatadecoder.h"

#include "applog/applogmacros.h"
#include "common/appfolders.h"
#include "datamodel/settingvalue.h"
#include "systemcomm/dataframepackge.h"
#include "systemcomm/decoderflags.h"
#include "systemcomm/devicelog.h"
#include "systemcomm/embcommands.h"
#include "systemcomm/embframecutter.h"
#include "systemcomm/linkevents.h"

#include <QSettings>
#include <QtDebug>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// -1: not read from the configuration yet.
std::atomic<int> g_traceFrames{-1};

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
    // The reassembly buffer of this link's stream.
    mutable std::mutex partMutex;
    QByteArray part;
    // Written by the decoder thread, taken by the link's closing thread.
    std::atomic<quint64> checksumMismatches{0};
};

SyncDataDecoder::SyncDataDecoder(QObject *parent) : ChunkQueueThread(parent), m_d(std::make_unique<Private>())
{
    CommonType::registerMetaTypes();
    DataframePackge::registerCustomType();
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

bool SyncDataDecoder::traceFrames()
{
    int value = g_traceFrames.load();
    if (value < 0) {
        const QSettings settings(AppFolders::programConfigFile(), QSettings::IniFormat);
        value = SettingValue::boolSetting(settings, QStringLiteral("Log/traceFrames"), false) ? 1 : 0;
        int unread = -1;
        g_traceFrames.compare_exchange_strong(unread, value);
        value = g_traceFrames.load();
    }
    return value == 1;
}

void SyncDataDecoder::setTraceFrames(bool enabled)
{
    g_traceFrames = enabled ? 1 : 0;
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
        emitTag(3, 0, para);
        emitTag(1, 1, para);
        break;
    case EmbCommand::Version:
        emitTag(2, 16, para);
        emitTag(1, 5, para);
        break;
    case EmbCommand::FactoryReset:
        emitTag(9, 18, para);
        break;
    case EmbCommand::OutputTiming:
        emitTag(9, isWrite ? 11 : 12, para);
        break;
    case EmbCommand::TransferState:
        emitTag(9, 19, para);
        break;
    // A write reply is tagged too (before the page is told), so that the output controller
    // sees its error code: a refused write is reported, not only undone by the read after it.
    case EmbCommand::OutputSetting104:
        if (isWrite) {
            emitTag(9, 25, para);
            emit LinkEvents::instance()->outputInfoChanged(9, 1);
        } else {
            emitTag(9, 20, para);
        }
        break;
    case EmbCommand::OutputSetting103:
        if (isWrite) {
            emitTag(9, 24, para);
            emit LinkEvents::instance()->outputInfoChanged(9, 1);
        } else {
            emitTag(9, 21, para);
        }
        break;
    case EmbCommand::OutputSetting105:
        if (isWrite) {
            emitTag(9, 26, para);
            emit LinkEvents::instance()->outputInfoChanged(9, 0);
        } else {
            emitTag(9, 27, para);
        }
        break;
    case EmbCommand::TransferBlock:
        emitTag(6, 6, para);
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

void SyncDataDecoder::emitTag(int kind, int code, const UnPackgePara &para)
{
    CommonType::ST_CmdType type;
    type.kind = kind;
    type.code = code;
    emit signal_praseEMBData(type, para);
}
