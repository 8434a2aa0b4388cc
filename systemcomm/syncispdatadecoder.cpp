#include "systemcomm/syncispdatadecoder.h"

#include "systemcomm/decoderflags.h"

#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

namespace {

constexpr unsigned long kIdleWaitMs = 1000;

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

struct SyncISPDataDecoder::Private
{
    QWaitCondition wake;
    QMutex mutex; // guards stop and queue
    bool stop = false;
    QList<QByteArray> queue;
};

SyncISPDataDecoder::SyncISPDataDecoder(QObject *parent) : QThread(parent), m_d(std::make_unique<Private>())
{
    CommonType::registerMetaTypes();
}

SyncISPDataDecoder::~SyncISPDataDecoder()
{
    stopDecoder();
}

bool SyncISPDataDecoder::startDecoder()
{
    {
        QMutexLocker lock(&m_d->mutex);
        m_d->stop = false;
        m_d->queue.clear();
    }
    start(QThread::InheritPriority);
    return true;
}

bool SyncISPDataDecoder::stopDecoder()
{
    {
        QMutexLocker lock(&m_d->mutex);
        m_d->stop = true;
        m_d->queue.clear();
        m_d->wake.wakeAll();
    }
    if (isRunning())
        wait();
    return true;
}

bool SyncISPDataDecoder::appendData(const QByteArray &chunk)
{
    if (!m_d)
        return false;
    {
        QMutexLocker lock(&m_d->mutex);
        m_d->queue.append(chunk);
    }
    m_d->wake.wakeAll();
    return true;
}

void SyncISPDataDecoder::run()
{
    for (;;) {
        QList<QByteArray> batch;
        {
            QMutexLocker lock(&m_d->mutex);
            // Checked before waiting too, so a stop that came while the last batch was
            // being examined is not slept through.
            if (m_d->stop)
                break;
            if (m_d->queue.isEmpty() && !m_d->wake.wait(&m_d->mutex, kIdleWaitMs))
                continue;
            if (m_d->stop)
                break;
            if (m_d->queue.isEmpty())
                continue;
            batch.swap(m_d->queue);
        }
        if (!processBatch(batch))
            break;
    }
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
