#include "systemcomm/serialportcontroller.h"

#include "systemcomm/portcandidates.h"
#include "systemcomm/serialportcontrollerprivate.h"
#include "systemcontrol/shared/replykind.h"

#include <QDebug>

#include <mutex>
#include <utility>

namespace {

struct DefaultCandidates
{
    std::mutex mutex;
    QStringList descriptions; // empty: PortCandidates::defaultDescriptions()
    QStringList ports;
};

DefaultCandidates &defaultCandidates()
{
    static DefaultCandidates candidates;
    return candidates;
}

} // namespace

void SerialportController::setDefaultCandidates(const QStringList &descriptions, const QStringList &ports)
{
    DefaultCandidates &candidates = defaultCandidates();
    std::lock_guard<std::mutex> lock(candidates.mutex);
    candidates.descriptions = descriptions;
    candidates.ports = ports;
}

SerialportController::SerialportController(QObject *parent)
    : QObject(parent), m_d(std::make_unique<SerialportControllerPrivate>())
{
    QStringList descriptions;
    QStringList ports;
    {
        DefaultCandidates &candidates = defaultCandidates();
        std::lock_guard<std::mutex> lock(candidates.mutex);
        descriptions = candidates.descriptions;
        ports = candidates.ports;
    }
    if (descriptions.isEmpty())
        descriptions = PortCandidates::defaultDescriptions();
    m_d->setPortName(PortCandidates::firstOpenable(PortCandidates::list(descriptions, ports)).toStdString());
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

void SerialportController::setTraceFrames(bool enabled)
{
    m_d->setTraceFrames(enabled);
}

bool SerialportController::traceFrames() const
{
    return m_d->traceFrames();
}

std::string SerialportController::portName() const
{
    return m_d->portName();
}

bool SerialportController::switchMode(int mode, bool handshake)
{
    if (mode != modeOf(LinkMode::Linked) && mode != modeOf(LinkMode::Bootloader))
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_d->m_operationMutex);
    if (m_d->m_opened && m_d->m_mode == mode)
        return true;
    if (m_d->m_opened)
        m_d->closePort();
    return mode == modeOf(LinkMode::Linked) ? m_d->connectNormal(handshake) : m_d->openBootloader();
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
