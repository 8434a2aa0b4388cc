#include "systemcomm/serialportcontrollerprivate.h"

#include "platform/porthold.h"
#include "platform/serialline.h"
#include "systemcomm/decoderflags.h"
#include "systemcomm/embcommands.h"
#include "systemcomm/embframe.h"
#include "systemcomm/linkregistry.h"
#include "systemcomm/syncdatadecoder.h"
#include "systemcomm/syncispdatadecoder.h"
#include "systemcontrol/resultmodel.h"

#include <QDebug>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/serial_port.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr quint32 kNormalBaud = 1048576; // 0x100000, not 1000000
constexpr quint32 kBootloaderBaud = 115200;
constexpr quint8 kParityNone = 0;
constexpr quint8 kParityEven = 2;
constexpr quint8 kStopBitsOne = 0;
constexpr int kLinkedMode = 0;
constexpr int kBootloaderMode = 1;
constexpr int kClosedMode = 2;
constexpr int kHandshakeKind = 3;

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

quint32 identifierOf(const UnPackgePara &para)
{
    constexpr int at = DeviceIdentity::IdentifierOffset;
    if (para.len < at + 4)
        return 0;
    return quint32(para.pData[at]) | quint32(para.pData[at + 1]) << 8 | quint32(para.pData[at + 2]) << 16 |
           quint32(para.pData[at + 3]) << 24;
}

std::mutex g_silentHandlerMutex;
std::function<void(const QString &)> g_silentHandler;

void dispatchSilentPort(const QString &port)
{
    std::function<void(const QString &)> handler;
    {
        std::lock_guard<std::mutex> lock(g_silentHandlerMutex);
        handler = g_silentHandler;
    }
    if (handler)
        handler(port);
}

} // namespace

void SerialportControllerPrivate::setSilentPortHandler(std::function<void(const QString &)> handler)
{
    std::lock_guard<std::mutex> lock(g_silentHandlerMutex);
    g_silentHandler = std::move(handler);
}

// The work guard keeps run() waiting while no read is pending (between a failed read and
// the next open), so the read thread sleeps instead of spinning on an empty service.
struct SerialportControllerPrivate::Io
{
    boost::asio::io_context context;
    boost::asio::serial_port serial{context};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{context.get_executor()};
    std::array<char, kReadBufferSize> buffer{};
};

SerialportControllerPrivate::SerialportControllerPrivate()
    : m_embDecoder(std::make_unique<SyncDataDecoder>()), m_ispDecoder(std::make_unique<SyncISPDataDecoder>()),
      m_io(std::make_unique<Io>())
{
    CommonType::registerMetaTypes();
    qRegisterMetaType<UnPackgePara>("UnPackgePara");
    setNormalSettings();

    // The decoders emit from their own threads; this object lives in the GUI thread, so the
    // relays run there (queued).
    connect(m_embDecoder.get(), &SyncDataDecoder::signal_praseData, this,
            &SerialportControllerPrivate::onPraseData);
    connect(m_embDecoder.get(), &SyncDataDecoder::signal_praseEMBData, this,
            &SerialportControllerPrivate::onPraseEMBData);
    connect(m_ispDecoder.get(), &SyncISPDataDecoder::signal_praseData, this,
            &SerialportControllerPrivate::onPraseData);
}

SerialportControllerPrivate::~SerialportControllerPrivate()
{
    m_embDecoder->stopDecoder();
    m_ispDecoder->stopDecoder();

    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        m_sendStop = true;
        m_sendCondition.notify_all();
    }
    if (m_sendThread.joinable())
        m_sendThread.join();

    // Stop the service and close the handle first, so the read thread can leave run().
    m_readStop = true;
    m_io->work.reset();
    m_io->context.stop();
    {
        std::lock_guard<std::mutex> lock(m_portMutex);
        ++m_generation;
        closeHandleLocked();
    }
    if (m_readThread.joinable())
        m_readThread.join();
    m_sendList.clear();
    m_sendBatch.clear();
}

QByteArray SerialportControllerPrivate::handshakeFrame()
{
    return buildEmbFrame(false, EmbCommand::Handshake, QByteArray(1, '\0'));
}

void SerialportControllerPrivate::setNormalSettings()
{
    m_baudRate = kNormalBaud;
    m_characterSize = 8;
    m_parity = kParityNone;
    m_stopBits = kStopBitsOne;
}

void SerialportControllerPrivate::setPortName(const std::string &name)
{
    {
        std::lock_guard<std::mutex> lock(m_nameMutex);
        if (m_portName == name)
            return;
        m_portName = name;
    }
    // Turning to another port ends the hold of the old one, unless it is still open (the
    // next open takes the new port's hold and lets the old one go).
    std::lock_guard<std::mutex> lock(m_portMutex);
    if (!m_io->serial.is_open())
        m_hold.release();
}

void SerialportControllerPrivate::setOpenError(const QString &error)
{
    std::lock_guard<std::mutex> lock(m_nameMutex);
    m_openError = error;
}

QString SerialportControllerPrivate::openError() const
{
    std::lock_guard<std::mutex> lock(m_nameMutex);
    return m_openError;
}

std::string SerialportControllerPrivate::portName() const
{
    std::lock_guard<std::mutex> lock(m_nameMutex);
    return m_portName;
}

bool SerialportControllerPrivate::connectNormal(bool handshake)
{
    setNormalSettings();
    ST_ResultData result;
    result.resultType = ResultCode::PortOpened;
    m_mode = kClosedMode;

    const std::string name = portName();
    if (name.empty())
        setOpenError(QStringLiteral("no port chosen"));
    if (name.empty() || !openPort(name)) {
        result.portName = QString::fromStdString(name);
        // "port busy: ... is held by ...", "... is a regular file, not a serial port", ...
        result.message = openError();
        emit ResultModel::instance()->signal_ResultModel_Changed(false, result);
        return false;
    }
    // openPort has set the opened flag before arming the first read.
    emit ResultModel::instance()->signal_ResultModel_Changed(true, result);
    emit ResultModel::instance()->signal_StartSendEquipmentAlarm(true);
    if (!handshake)
        return true;

    // Cleared before the frame leaves, so a quick reply cannot be wiped out afterwards.
    DecoderFlags::handshakeReply() = false;
    m_embDecoder->clearIdentifiedHandshake();
    m_handshakeOk = false;
    m_awaitingHandshake = true;
    const int nRet = writeData(handshakeFrame());
    if (nRet != 0) {
        closePort();
        qWarning().noquote() << QStringLiteral("comController write error! baud_rate :%1 nRet: %2")
                                    .arg(kBootloaderBaud)
                                    .arg(nRet);
        result.resultType = ResultCode::Handshake;
        emit ResultModel::instance()->signal_ResultModel_Changed(false, result);
        return false;
    }

    // The relay that sets mode 0 runs in the GUI thread, which may be the one waiting here;
    // the decoder's own flag ends the wait as soon as the identified reply is decoded.
    const auto start = std::chrono::steady_clock::now();
    auto answered = [this] { return m_mode == kLinkedMode || m_embDecoder->identifiedHandshakeSeen(); };
    while (!answered() &&
           std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kWaitLimitMs)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    if (!answered() && !DecoderFlags::handshakeReply()) {
        const QString port = QString::fromStdString(name);
        LinkRegistry::addSilent(port);
        qCritical() << " wait handshake response timeout[10000]ms ";
        ST_ResultData silent;
        silent.resultType = ResultCode::Handshake;
        silent.replySeen = DecoderFlags::handshakeReply();
        silent.portName = port;
        emit ResultModel::instance()->signal_ResultModel_Changed(false, silent);
        dispatchSilentPort(port);
    }

    result.resultType = ResultCode::ConnectFinished;
    emit ResultModel::instance()->signal_ResultModel_Changed(false, result);
    return true;
}

bool SerialportControllerPrivate::openBootloader()
{
    m_opened = false;
    m_awaitingHandshake = false;
    m_baudRate = kBootloaderBaud;
    m_parity = kParityEven;
    ST_ResultData result;
    result.resultType = ResultCode::PortOpened;

    // Set before the first read is armed, so the first chunk already goes to the
    // bootloader decoder.
    m_mode = kBootloaderMode;
    const std::string name = portName();
    if (!name.empty() && openPort(name))
        return true; // opened flag set by openPort
    m_mode = kClosedMode;
    emit ResultModel::instance()->signal_ResultModel_Changed(false, result);
    return false;
}

bool SerialportControllerPrivate::openPort(const std::string &portName)
{
    if (portName.empty())
        return false;

    quint64 generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_portMutex);
        ++m_generation;
        closeHandleLocked();
        if (!openHandleLocked(portName))
            return false;

        const SerialLine::NativeHandle handle = m_io->serial.native_handle();
        QString error;
        if (!SerialLine::applySettings(handle, {m_baudRate, m_characterSize, m_parity, m_stopBits}, &error)) {
            qCritical().noquote() << QStringLiteral(" Serial open function failed : ") + error;
            closeHandleLocked();
            return false;
        }
        SerialLine::Settings applied;
        if (SerialLine::readSettings(handle, &applied)) {
            qDebug().noquote() << QStringLiteral(
                                      "serial line %1: %2 baud, %3 data bits, parity %4, stop bits %5")
                                      .arg(QString::fromStdString(portName))
                                      .arg(applied.baudRate)
                                      .arg(applied.characterSize)
                                      .arg(applied.parity)
                                      .arg(applied.stopBits);
        }
        if (!SerialLine::requestLowLatency(handle))
            qDebug() << "serial line: low latency refused by the driver";
        if (!SerialLine::raiseModemLines(handle))
            qDebug() << "serial line: DTR and RTS refused by the device";
        // The line is clean before a conversation starts: what the adapter kept from
        // while the port was closed (a last log line, a glitch at reset) is not a reply.
        if (!SerialLine::discardInput(handle))
            qDebug() << "serial line: discarding the input refused";
        if (!m_io->serial.is_open())
            return false;
        generation = m_generation;
    }

    if (!m_embDecoder || !m_ispDecoder)
        return false;
    m_embDecoder->startDecoder();
    m_ispDecoder->startDecoder();
    // Nothing half assembled from the previous open joins this one.
    m_embDecoder->restartStream();
    m_ispDecoder->restartStream();
    // A bootloader's answer is what arrives after this open (the marker follows the drop).
    m_ispDecoder->startReply();

    if (!startThreads()) {
        qCritical() << "Start read serial data function failed";
        std::lock_guard<std::mutex> lock(m_portMutex);
        closeHandleLocked();
        return false;
    }

    m_opened = true;
    if (!startRead(generation))
        startRead(generation);
    return true;
}

bool SerialportControllerPrivate::startThreads()
{
    if (m_readThread.joinable()) {
        qCritical() << "SerialportController::ReadDataThread is Running already!";
        return true;
    }
    try {
        m_readStop = false;
        m_readThread = std::thread([this] { readThreadLoop(); });
        if (!m_sendThread.joinable())
            m_sendThread = std::thread([this] { sendThreadLoop(); });
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

bool SerialportControllerPrivate::openHandleLocked(const std::string &portName)
{
    using OpenResult = SerialLine::OpenResult;
    const QString path = QString::fromStdString(portName);
    m_portBusy = false;
    // A reopen within this link's run: the device may be on its way back (an adapter
    // enumerates again after its pins were switched), so a missing port is waited for.
    const bool reopening = m_hold.isHeld();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitLimitMs);
    PortHold hold = m_hold;
    OpenResult opened = OpenResult::Failed;
    SerialLine::NativeHandle handle = -1;
    QString error;
    for (;;) {
        if (!hold.isHeld() || hold.key() != PortHold::keyOf(path)) {
            // What the path is decides before any lock file is made for it.
            opened = SerialLine::checkPath(path, &error);
            if (opened == OpenResult::Opened) {
                PortHold::Status status = PortHold::Status::Failed;
                hold = PortHold::acquire(path, std::chrono::milliseconds(0), &error, &status);
                if (!hold.isHeld())
                    opened = status == PortHold::Status::Busy ? OpenResult::Busy : OpenResult::Failed;
            }
        }
        if (hold.isHeld() && hold.key() == PortHold::keyOf(path)) {
            opened = SerialLine::openExclusive(path, &handle, &error);
            if (opened == OpenResult::Busy)
                error = QStringLiteral("port busy: %1 is used by another program").arg(path);
        }
        // Only a port that another program has is tried again, and one on its way back.
        const bool retry = opened == OpenResult::Busy || (opened == OpenResult::Missing && reopening);
        if (opened == OpenResult::Opened || !retry || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (opened != OpenResult::Opened) {
        m_portBusy = opened == OpenResult::Busy;
        if ((opened == OpenResult::Failed || opened == OpenResult::Missing) && !error.startsWith(path))
            error = QStringLiteral("%1: %2").arg(path, error);
        setOpenError(error);
        qCritical().noquote() << QStringLiteral(" Serial open function failed : ") + error;
        return false; // a hold taken for this try alone ends here; the run's hold stays
    }
    boost::system::error_code ec;
    m_io->serial.assign(handle, ec);
    if (ec) {
        setOpenError(QString::fromStdString(ec.message()));
        qCritical().noquote() << QStringLiteral(" Serial open function failed : ") +
                                     QString::fromStdString(ec.message());
        SerialLine::releaseExclusive(handle);
        ::close(handle);
        return false;
    }
    // From now on the port is this link's until it turns to another port or ends.
    m_hold = hold;
    setOpenError(QString());
    return true;
}

void SerialportControllerPrivate::closeHandleLocked()
{
    if (!m_io->serial.is_open())
        return;
    boost::system::error_code ec;
    SerialLine::releaseExclusive(m_io->serial.native_handle());
    m_io->serial.cancel(ec);
    if (ec) {
        qCritical().noquote() << QStringLiteral("m_serial.cancel  has exception ,errMsg:") +
                                     QString::fromStdString(ec.message());
    }
    m_io->serial.close(ec);
    if (ec) {
        qCritical().noquote() << QStringLiteral("linkPortDesc:%s - m_serial.close  has exception ,errMsg:") +
                                     QString::fromStdString(ec.message());
    }
    // One line per open for a noisy line, however many replies it spoiled.
    if (const quint64 mismatches = m_embDecoder->takeChecksumMismatches()) {
        qWarning().noquote() << QStringLiteral("%1 replies with a checksum mismatch on %2 while it was open")
                                    .arg(mismatches)
                                    .arg(QString::fromStdString(portName()));
    }
}

void SerialportControllerPrivate::closePort()
{
    {
        std::lock_guard<std::mutex> lock(m_portMutex);
        ++m_generation;
        closeHandleLocked();
    }
    m_opened = false;
    m_awaitingHandshake = false;
    m_mode = kClosedMode;
    qInfo() << "ComController close ok!-";
}

int SerialportControllerPrivate::writeData(const QByteArray &frame)
{
    // One writer at a time (the send thread, the handshake, writeNow): frames never interleave.
    std::lock_guard<std::mutex> writing(m_writeMutex);
    // A bootloader's answer is what arrives after this request (the decoder's business
    // only when no sink takes the answers).
    if (m_mode == kBootloaderMode && !m_replySinkSet)
        m_ispDecoder->startReply();
    // A copy of the handle, so that the write waits outside the lock: a stalled device
    // cannot hold up closing and reopening. A close ends the write at its next wake-up.
    int fd = -1;
    quint64 generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_portMutex);
        if (m_io->serial.is_open())
            fd = ::fcntl(m_io->serial.native_handle(), F_DUPFD_CLOEXEC, 0);
        generation = m_generation;
    }
    const auto report = [&frame](qint64 written, int code, const QString &message) {
        qDebug().noquote()
            << QStringLiteral("Serialport writedata error len: %1 nWriteRet:%2,  error_code :%3, error_Msg%4")
                   .arg(frame.size())
                   .arg(written)
                   .arg(code)
                   .arg(message);
        return code != 0 ? code : 1;
    };
    if (fd < 0)
        return report(0, EBADF, QStringLiteral("port not open"));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteLimitMs);
    qint64 written = 0;
    int result = 0;
    while (written < frame.size()) {
        const ssize_t n = ::write(fd, frame.constData() + written, size_t(frame.size() - written));
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            result = report(written, errno, QString::fromLocal8Bit(std::strerror(errno)));
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (generation != m_generation) {
            result = report(written, ECANCELED, QStringLiteral("port closed during the write"));
            break;
        }
        if (left.count() <= 0) {
            result = report(written, ETIMEDOUT, QStringLiteral("the device takes no more bytes"));
            break;
        }
        // Short waits, so that a close is noticed soon.
        pollfd pfd = {fd, POLLOUT, 0};
        ::poll(&pfd, 1, int(std::min<qint64>(left.count(), 50)));
    }
    ::close(fd);
    if (result == 0 && written > 0) {
        qInfo().noquote() << QStringLiteral("[send] data: ") + hex(frame);
        return 0;
    }
    return result != 0 ? result : 1;
}

void SerialportControllerPrivate::discardInput()
{
    // Under the handle lock, so that no chunk is handed to a decoder between the flush and
    // the decoders' fresh start.
    std::lock_guard<std::mutex> lock(m_portMutex);
    if (m_io->serial.is_open())
        SerialLine::discardInput(m_io->serial.native_handle());
    m_embDecoder->restartStream();
    m_ispDecoder->restartStream();
}

void SerialportControllerPrivate::setBootloaderReplySink(std::function<void(const QByteArray &)> sink)
{
    std::lock_guard<std::mutex> lock(m_sinkMutex);
    m_replySinkSet = bool(sink);
    m_replySink = std::move(sink);
}

void SerialportControllerPrivate::setBootloaderDataReplies(bool on)
{
    m_ispDecoder->setDataReplies(on);
}

bool SerialportControllerPrivate::queueFrame(const QByteArray &frame)
{
    if (!m_opened)
        return false;
    std::lock_guard<std::mutex> lock(m_sendMutex);
    m_sendList.append(frame);
    ++m_framesQueued;
    m_sendCondition.notify_one();
    return true;
}

bool SerialportControllerPrivate::writeNow(const QByteArray &bytes)
{
    if (!m_opened)
        return false;
    // After what was queued before: the bytes leave in the order they were handed over.
    if (!flush(kWriteLimitMs))
        return false;
    return writeData(bytes) == 0;
}

bool SerialportControllerPrivate::flush(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(m_sendMutex);
    const quint64 target = m_framesQueued;
    const quint64 failedBefore = m_framesFailed;
    if (!m_sentCondition.wait_until(lock, deadline, [&] { return m_framesDone >= target; }))
        return false;
    return m_framesFailed == failedBefore;
}

void SerialportControllerPrivate::readThreadLoop()
{
    while (!m_readStop) {
        try {
            m_io->context.run();
        } catch (const std::exception &e) {
            qCritical().noquote() << QStringLiteral("m_ioservice_ run err : ") +
                                         QString::fromLocal8Bit(e.what());
        }
        if (m_readStop)
            break;
        m_io->context.restart();
    }
    m_opened = false;
}

bool SerialportControllerPrivate::startRead(quint64 generation)
{
    std::lock_guard<std::mutex> lock(m_portMutex);
    if (generation != m_generation || !m_io->serial.is_open())
        return true; // a newer open or a close took over; nothing to arm for this one
    try {
        m_io->buffer.fill(0);
        m_io->serial.async_read_some(boost::asio::buffer(m_io->buffer),
                                     [this, generation](const boost::system::error_code &ec, std::size_t n) {
                                         onReadCompleted(generation, bool(ec), n);
                                     });
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("starting a read failed: ") + QString::fromLocal8Bit(e.what());
        return false;
    }
    return true;
}

void SerialportControllerPrivate::onReadCompleted(quint64 generation, bool failed, std::size_t count)
{
    if (failed) {
        qWarning().noquote() << QStringLiteral("boost service error or eixt. ") +
                                    QStringLiteral("0x%1").arg(quintptr(this), 0, 16);
        std::lock_guard<std::mutex> lock(m_portMutex);
        // Only the current open is affected: a read cancelled by a close or reopen is not
        // news about the port that is open now.
        if (generation == m_generation && m_opened)
            m_opened = false;
        return;
    }
    if (count > 0) {
        QByteArray sinkChunk;
        {
            // Copied and handed on under the handle lock: a close or reopen in between
            // (a new generation) means these bytes belong to a stream that is over.
            std::lock_guard<std::mutex> lock(m_portMutex);
            if (generation != m_generation)
                return;
            const QByteArray chunk(m_io->buffer.data(), int(count));
            if (SyncDataDecoder::traceFrames())
                qDebug().noquote() << QStringLiteral("[recv] data: ") + hex(chunk);
            if (m_mode == kBootloaderMode && m_replySinkSet)
                sinkChunk = chunk;
            else if (m_mode == kBootloaderMode)
                m_ispDecoder->appendData(chunk);
            else
                m_embDecoder->appendData(chunk);
        }
        // The sink takes its owner's locks: it is called outside the handle lock. Only this
        // thread reads, and the next read is armed below, so the chunks keep their order.
        if (!sinkChunk.isEmpty()) {
            DecoderFlags::bootloaderReply().store(true);
            std::lock_guard<std::mutex> lock(m_sinkMutex);
            if (m_replySink)
                m_replySink(sinkChunk);
        }
    }
    if (!startRead(generation))
        startRead(generation);
}

void SerialportControllerPrivate::sendThreadLoop()
{
    while (!m_sendStop) {
        std::unique_lock<std::mutex> lock(m_sendMutex);
        if (m_sendList.isEmpty())
            m_sendCondition.wait_for(lock, std::chrono::milliseconds(1000));
        if (m_sendStop)
            break;
        if (m_sendList.isEmpty())
            continue;
        // Frames a previous pass left behind (link closed meanwhile) are dropped here.
        m_framesDone += quint64(m_sendBatch.size());
        m_framesFailed += quint64(m_sendBatch.size());
        m_sendBatch.clear();
        m_sendBatch.swap(m_sendList);
        lock.unlock();
        qDebug().noquote() << QStringLiteral("send list size: %1").arg(m_sendBatch.size());
        sendBatch();
    }
    qInfo() << "SerialportController send thread stopped";
}

void SerialportControllerPrivate::sendBatch()
{
    while (!m_sendBatch.isEmpty() && !m_sendStop) {
        if (!m_opened) {
            qCritical() << "m_pSerialportController is not open !!!";
            std::lock_guard<std::mutex> lock(m_sendMutex);
            m_framesDone += quint64(m_sendBatch.size());
            m_framesFailed += quint64(m_sendBatch.size());
            m_sendBatch.clear();
            m_sentCondition.notify_all();
            return;
        }
        const bool written = writeData(m_sendBatch.first()) == 0;
        m_sendBatch.removeFirst();
        std::lock_guard<std::mutex> lock(m_sendMutex);
        ++m_framesDone;
        if (!written)
            ++m_framesFailed;
        m_sentCondition.notify_all();
    }
}

void SerialportControllerPrivate::onPraseData(CommonType::ST_CmdType type, QByteArray data)
{
    type.text = QString::fromStdString(portName());
    emit ResultModel::instance()->signal_ReceiveData_changed(type, data);
}

void SerialportControllerPrivate::onPraseEMBData(CommonType::ST_CmdType type, UnPackgePara para)
{
    const QString port = QString::fromStdString(portName());
    if (type.kind == kHandshakeKind) {
        if (identifierOf(para) != DeviceIdentity::Identifier)
            return;
        // Only a link waiting for its handshake becomes linked: a late reply must not
        // turn a closed link, or one now in bootloader mode, into a linked one.
        if (m_awaitingHandshake.exchange(false)) {
            m_handshakeOk = true;
            int waiting = kClosedMode;
            if (m_opened)
                m_mode.compare_exchange_strong(waiting, kLinkedMode);
            LinkRegistry::markLinked(port);
        }
    }
    type.text = port;
    emit ResultModel::instance()->signal_ReceiveEMBData_changed(type, para);
}
