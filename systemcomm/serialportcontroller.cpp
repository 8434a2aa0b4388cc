/*
 * Public face of one serial link: every call forwards to the private object, which holds the port,
 * the decoders and the send and read threads. Opening, closing, switching modes and reconnecting
 * take the private object's recursive operation lock, so they run one at a time. Queueing, writing
 * and flushing go straight through without that lock. State queries read the private flags
 * directly.
 */
#include "systemcomm/serialportcontroller.h"

#include "appfolders.h"
#include "systemcomm/portcandidates.h"
#include "systemcomm/serialportcontrollerprivate.h"

#include <QDebug>

#include <utility>

namespace {
// The two modes switchMode accepts; the closed mode 2 cannot be asked for.
constexpr int kNormalMode = 0;
constexpr int kBootloaderMode = 1;
} // namespace

SerialportController::SerialportController(QObject *parent)
    : QObject(parent), m_d(std::make_unique<SerialportControllerPrivate>())
{
    // The framework names the port explicitly afterwards; this is the fallback.
    const QString first =
        PortCandidates::firstOpenable(PortCandidates::list(AppFolders::programConfigFile()));
    m_d->setPortName(first.toStdString());
}

SerialportController::SerialportController(const QString &portName, QObject *parent)
    : QObject(parent), m_d(std::make_unique<SerialportControllerPrivate>())
{
    m_d->setPortName(portName.toStdString());
}

SerialportController::~SerialportController() = default;

void SerialportController::setPortName(const std::string &portName)
{
    m_d->setPortName(portName);
}

std::string SerialportController::portName() const
{
    return m_d->portName();
}

bool SerialportController::switchMode(int mode, bool handshake)
{
    if (mode != kNormalMode && mode != kBootloaderMode)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_d->m_operationMutex);
    // Already open in the asked mode: nothing is reopened, and the handshake argument is ignored.
    if (m_d->m_opened && m_d->m_mode == mode)
        return true;
    // An open link in the other mode is closed first, so normal and bootloader line settings never
    // carry over from one to the other.
    if (m_d->m_opened)
        m_d->closePort();
    return mode == kNormalMode ? m_d->connectNormal(handshake) : m_d->openBootloader();
}

bool SerialportController::reconnect()
{
    std::lock_guard<std::recursive_mutex> lock(m_d->m_operationMutex);
    if (m_d->m_opened)
        m_d->closePort();
    return m_d->connectNormal(true);
}

bool SerialportController::sendData(const QByteArray &frame)
{
    return m_d && m_d->queueFrame(frame);
}

bool SerialportController::writeNow(const QByteArray &bytes)
{
    return m_d && m_d->writeNow(bytes);
}

bool SerialportController::flush(int timeoutMs)
{
    return m_d && m_d->flush(timeoutMs);
}

bool SerialportController::sendHandshake()
{
    // Takes no operation lock; the private write lock alone keeps this frame from interleaving
    // with queued frames.
    m_d->writeData(m_d->handshakeFrame());
    return true;
}

void SerialportController::close()
{
    std::lock_guard<std::recursive_mutex> lock(m_d->m_operationMutex);
    m_d->closePort();
    qInfo() << "SerialportController::close ok!";
}

bool SerialportController::isOpen() const
{
    return m_d->m_opened;
}

int SerialportController::mode() const
{
    return m_d->m_mode;
}

bool SerialportController::handshakeOk() const
{
    return m_d->m_handshakeOk;
}

bool SerialportController::portBusy() const
{
    return m_d->m_portBusy;
}

QString SerialportController::openError() const
{
    return m_d->openError();
}

void SerialportController::discardInput()
{
    m_d->discardInput();
}

void SerialportController::setBootloaderReplySink(BootloaderReplySink sink)
{
    m_d->setBootloaderReplySink(std::move(sink));
}

void SerialportController::setBootloaderDataReplies(bool on)
{
    m_d->setBootloaderDataReplies(on);
}

void SerialportController::setSilentPortHandler(SilentPortHandler handler)
{
    SerialportControllerPrivate::setSilentPortHandler(std::move(handler));
}
