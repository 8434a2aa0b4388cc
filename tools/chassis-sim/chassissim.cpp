/*
 * Runs the simulated chassis as one poll loop over a signal fd, the pseudo-terminal master and the
 * control socket with its clients, timed by the paced writer and the pending hang-up. Bytes from
 * the line go, by the running mode, to the EMB request parser and its handlers (image and settings
 * transfers, reports, output answers) in normal mode, to the bootloader target in bootloader mode,
 * or nowhere while the board is held in reset. Every reply passes through the fault injector's
 * segmenting into the paced writer. Control lines change the adapter marker, the CBUS pins and so
 * the board mode; a boot into the firmware installs received images and a changed flash.
 */
#include "chassissim.h"

#include "platform/adaptermarker.h"
#include "platform/sim/simadapterprotocol.h"
#include "simlog.h"
#include "simoptions.h"
#include "systemcomm/embcommands.h"
#include "wholeimage.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

// Messages below info, such as every byte in and out, stay off unless the category is enabled.
Q_LOGGING_CATEGORY(lcSim, "kestrel.sim", QtInfoMsg)

using Clock = PacedWriter::Clock;
using SimAdapterProtocol::BoardMode;

namespace {

// The marker of an adapter that is prepared from the start, as the program's simulator
// adapter backend expects by default.
// A prepared simulated adapter carries the marker every adapter backend looks for.
constexpr const char *kSimAdapterMarker = AdapterMarker::kDefault;
// Bytes taken per read; readLine repeats reads until the line has nothing more, so this only
// bounds one pass.
constexpr size_t kReadSize = 4096;
// Before a hang-up the program gets this long to read what was sent, checked this often;
// the hang-up would throw away what it has not read.
constexpr std::chrono::milliseconds kDrainLimit{1000};
constexpr std::chrono::milliseconds kDrainCheck{5};

// The signals that end the simulator; setUpSignals blocks them and reads them from a signal fd.
sigset_t terminationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

// The flash starts empty when flashErased is set, otherwise with the factory program built from
// the configured MCU version and date. The marker is empty and CBUS I/O mode off only for an
// unprepared adapter. m_installedFlash starts at the flash's current generation, so a boot calls
// installFlash only after the flash has changed since construction.
ChassisSim::ChassisSim(const SimOptions &options)
    : m_options(options), m_writer(&m_line, options.pace), m_inbound(&m_line, options.pace),
      m_firmware(options), m_outputUnit(options, m_firmware), m_outputCard(options.outputWriteError, options.misstoredSplit),
      m_reports(options.reportDumpPath),
      m_flash(options.flashErased ? FlashMemory()
                                  : FlashMemory(WholeImage::factoryProgram(options.mcuVersion, options.mcuDate))),
      m_bootloader(options, &m_flash), m_pins(options.bootMode),
      m_faults(options), m_control([this](const QByteArray &line) { return handleControlLine(line); }),
      m_eepromMarker(options.adapterUnprepared ? QByteArray() : QByteArray(kSimAdapterMarker)),
      m_cbusIoMode(!options.adapterUnprepared), m_installedFlash(m_flash.generation())
{
}

// The signal fd is closed only if setUpSignals obtained one.
ChassisSim::~ChassisSim()
{
    m_control.close();
    m_line.hangUp();
    if (m_signalFd >= 0) {
        ::close(m_signalFd);
    }
}

bool ChassisSim::setUpSignals(QString *error)
{
    // Termination arrives through a signal fd in the loop, so shutdown runs as normal
    // code (removing the link and the socket) rather than inside a handler.
    const sigset_t set = terminationSignals();
    // Blocking must come before signalfd: an unblocked signal would take its default action and
    // end the process before the fd could report it.
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) {
        *error = QStringLiteral("sigprocmask: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m_signalFd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_signalFd < 0) {
        *error = QStringLiteral("signalfd: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // A closed stdout or a vanished control client must not end the simulator.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

bool ChassisSim::start(QString *error)
{
    // Signals come first: a termination signal arriving later in start stays pending and is read
    // by the first pass of run. Each failing step fills *error itself.
    if (!setUpSignals(error) || !m_line.open(error)) {
        return false;
    }
    // The link and the control socket are optional; an empty path skips them.
    if (!m_options.linkPath.isEmpty() && !m_line.createLink(m_options.linkPath, error)) {
        return false;
    }
    if (!m_options.controlPath.isEmpty() && !m_control.listen(m_options.controlPath, error)) {
        return false;
    }
    // mkpath also succeeds when the folder already exists.
    if (!m_options.dumpDir.isEmpty() && !QDir().mkpath(m_options.dumpDir)) {
        *error = QStringLiteral("cannot create the image folder %1").arg(m_options.dumpDir);
        return false;
    }
    // In bootloader or reset mode nothing boots here; the firmware starts later through a pin
    // change or an acknowledged Go.
    if (m_pins.mode() == BoardMode::Normal) {
        bootFirmware();
    }
    // Printed last: whoever reads this line finds the link and the socket in place.
    std::printf("PTY %s\n", qPrintable(m_line.slavePath()));
    // Without the flush a reader on a pipe could wait for stdout's buffer to fill.
    std::fflush(stdout);
    qCInfo(lcSim).noquote() << "serving" << m_line.slavePath() << "in mode"
                            << SimAdapterProtocol::modeName(runningMode());
    return true;
}

// Returns 1 when poll fails and 0 on a termination signal; otherwise it never returns.
int ChassisSim::run()
{
    for (;;) {
        // First, since it may close the line.
        Clock::time_point wakeUp = Clock::time_point::max();
        Clock::time_point candidate;
        if (serviceHangUp(Clock::now(), &candidate)) {
            wakeUp = candidate;
        }
        if (m_writer.nextWakeUp(&candidate)) {
            wakeUp = std::min(wakeUp, candidate);
        }

        std::vector<pollfd> fds;
        // The signal fd is always at index 0, which the check after ppoll relies on.
        fds.push_back({m_signalFd, POLLIN, 0});
        const int lineIndex = int(fds.size());
        if (m_line.isOpen()) {
            fds.push_back(
                {m_line.masterFd(), short(POLLIN | (m_writer.waitsForWritable() ? POLLOUT : 0)), 0});
        }
        const int controlIndex = int(fds.size());
        // The listening socket sits at controlIndex, each client fd after it; the dispatch below
        // tells them apart by that index.
        if (m_control.listenFd() >= 0) {
            fds.push_back({m_control.listenFd(), POLLIN, 0});
            for (int fd : m_control.clientFds()) {
                fds.push_back({fd, POLLIN, 0});
            }
        }

        timespec timeout = {};
        timespec *timeoutPointer = nullptr;
        if (wakeUp != Clock::time_point::max()) {
            // A wake-up already past gives a zero time-out, so ppoll returns at once. Example: a
            // wait of 1.5 s becomes tv_sec 1 and tv_nsec 500000000.
            const auto wait = std::max(Clock::duration::zero(), wakeUp - Clock::now());
            const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            timeout.tv_sec = time_t(nanoseconds / 1000000000);
            timeout.tv_nsec = long(nanoseconds % 1000000000);
            timeoutPointer = &timeout;
        }
        // An interrupted ppoll is no failure: the pass goes on and services the writer.
        if (ppoll(fds.data(), fds.size(), timeoutPointer, nullptr) < 0 && errno != EINTR) {
            qCCritical(lcSim) << "poll failed:" << std::strerror(errno);
            m_reports.dump();
            return 1;
        }

        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info = {};
            // Only a whole siginfo ends the loop; a short read leaves the pass to go on.
            if (::read(m_signalFd, &info, sizeof info) == ssize_t(sizeof info)) {
                qCInfo(lcSim) << "signal" << info.ssi_signo << "- shutting down";
                m_reports.dump();
                return 0;
            }
        }
        if (m_line.isOpen()) {
            const short events = fds[size_t(lineIndex)].revents;
            // Readable data is taken before a hang-up, so bytes still queued are read; a hang-up
            // with nothing left to read is handled on a later pass.
            if (events & POLLIN) {
                readLine();
            } else if (events & (POLLHUP | POLLERR)) {
                // Only when the line is gone for good: the slave fd we keep open
                // otherwise prevents a hang-up.
                qCWarning(lcSim) << "the line reports a hang-up";
                hangUp();
            }
        }
        if (m_control.listenFd() >= 0) {
            for (size_t i = size_t(controlIndex); i < fds.size(); ++i) {
                // Hang-ups and errors on a client go to readClient as readable data does.
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                    continue;
                }
                if (i == size_t(controlIndex)) {
                    m_control.acceptClient();
                } else {
                    m_control.readClient(fds[i].fd);
                }
            }
        }

        // Serviced on every pass, whatever woke ppoll, so segments that are due leave even when
        // another fd caused the wake-up.
        m_writer.service(Clock::now());
    }
}

// Returns true with *lookAgain set while the drain goes on; false when no hang-up is pending, the
// writer still holds output, or the line has just been hung up. Example: the writer becomes idle
// at t = 0; the first call starts the drain and asks again at 5 ms; from then on the line hangs up
// at the first check that finds no unread bytes, and at 1000 ms whatever is still unread.
bool ChassisSim::serviceHangUp(Clock::time_point now, Clock::time_point *lookAgain)
{
    // While the writer holds segments the drain has not begun; the writer's own wake-up keeps the
    // loop turning.
    if (!m_hangUpPending || !m_writer.idle()) {
        return false;
    }
    if (!m_draining) {
        // Written bytes reach the slave's input queue a moment later (the kernel moves
        // them in a work item), so the first look comes after a short pause.
        m_draining = true;
        m_drainStart = now;
        *lookAgain = now + kDrainCheck;
        return true;
    }
    if ((now - m_drainStart >= kDrainCheck && m_line.unreadBytes() == 0) ||
        now - m_drainStart >= kDrainLimit) {
        hangUp();
        return false;
    }
    *lookAgain = now + kDrainCheck;
    return true;
}

// Each chunk is dispatched by the mode current when it arrives, so after a Go or a boot in one
// chunk the next chunk already goes to the firmware's parser.
void ChassisSim::readLine()
{
    char buffer[kReadSize];
    for (;;) {
        const ssize_t got = m_line.read(buffer, sizeof buffer);
        if (got <= 0) {
            return;
        }
        const QByteArray bytes(buffer, int(got));
        // Counted in every mode: the line carries the bytes whoever listens.
        const Clock::time_point arrival = m_inbound.arrived(size_t(got), Clock::now());
        qCDebug(lcSim).noquote() << "in" << SimAdapterProtocol::modeName(runningMode()) << bytes.toHex(' ');
        switch (runningMode()) {
        case BoardMode::Normal:
            // The parser keeps a partial frame between reads, so a request split over chunks is
            // handled when its last byte arrives.
            for (const ChassisRequest &request : m_parser.feed(bytes)) {
                handleRequest(request, arrival);
            }
            break;
        case BoardMode::Bootloader:
            receiveInBootloader(bytes, arrival);
            break;
        case BoardMode::Reset:
            // A board held in reset hears nothing.
            break;
        }
        // Stops reading once the line is no longer open.
        if (!m_line.isOpen()) {
            return;
        }
    }
}

// Dispatch order: the two transfer commands, then reports (stored, never answered), then the
// settings of the output card, then the output unit. Once a hang-up is pending, requests are
// logged and ignored.
void ChassisSim::handleRequest(const ChassisRequest &request, Clock::time_point arrival)
{
    qCDebug(lcSim).noquote() << "request" << QByteArray::number(request.cmdCode, 16)
                             << (request.isWrite ? "write" : "read") << request.data.toHex(' ');
    if (m_hangUpPending) {
        return;
    }
    // Asked before the dispatch so the answer to this same frame can be cut when closeMidFrame is
    // set.
    const bool hangUpAfter = m_faults.hangUpAfterFrame();
    QByteArray reply;
    bool handshake = false;
    bool answered = false;
    switch (request.cmdCode) {
    case EmbCommand::TransferStart:
        answered = handleTransferStart(request, &reply);
        break;
    case EmbCommand::TransferBlock:
        answered = handleTransferBlock(request, &reply);
        break;
    default: {
        if (HostReports::isReport(request.cmdCode)) {
            // Reports are writes the chassis takes without answering.
            if (request.isWrite) {
                m_reports.record(request.cmdCode, request.data);
            } else {
                qCDebug(lcSim) << "report command read ignored";
            }
            break;
        }
        if (handleOutputSetting(request, &reply)) {
            answered = true;
            break;
        }
        OutputUnit::Answer answer;
        answered = m_outputUnit.answer(request, &answer);
        reply = answer.frame;
        handshake = answer.handshake;
        break;
    }
    }
    if (answered && hangUpAfter && m_options.closeMidFrame) {
        // Example: a 30-byte reply leaves as its first 15 bytes, so the program sees a broken
        // frame before the hang-up.
        reply = reply.left(reply.size() / 2);
    }
    if (answered) {
        if (m_faults.dropReply()) {
            qCDebug(lcSim) << "reply dropped";
        } else {
            // A handshake answer is delayed from the arrival by the fault's handshake delay; any
            // other answer may leave as soon as the arrival.
            sendEmbFrame(reply, handshake ? arrival + m_faults.handshakeDelay() : arrival);
        }
    }
    // A block may have asked for the hang-up already.
    if (hangUpAfter && !m_hangUpPending) {
        qCInfo(lcSim) << "frame limit reached; the line hangs up once the output has left";
        m_hangUpPending = true;
    }
}

// Returns false when the output card does not take the command, so handleRequest goes on to the
// output unit.
bool ChassisSim::handleOutputSetting(const ChassisRequest &request, QByteArray *reply)
{
    const OutputCard::Answer answer = m_outputCard.answer(request);
    if (!answer.handled) {
        return false;
    }
    if (request.isWrite) {
        qCDebug(lcSim) << "settings write" << QByteArray::number(request.cmdCode, 16) << "answered with"
                       << answer.errCode;
    }
    // Write answers keep the write flag: the program tells a timing write from a read by it.
    *reply = m_outputUnit.reply(request, answer.errCode, answer.data);
    return true;
}

// Always answers: the settings area set-up is accepted outright, an image set-up gets the
// receiver's status.
bool ChassisSim::handleTransferStart(const ChassisRequest &request, QByteArray *reply)
{
    // The settings area takes the set-up in place of an image transfer; one transfer at a
    // time, so either kind abandons the other.
    if (m_outputCard.startAreaTransfer(request.data)) {
        if (m_images.transferOpen()) {
            qCInfo(lcSim) << "transfer for target" << m_images.transfer().target << "index"
                          << m_images.transfer().index << "abandoned for the settings area";
            m_images.abandonTransfer();
        }
        qCDebug(lcSim) << "settings area transfer opened";
        *reply = m_outputUnit.reply(request, ImageReceiver::Accepted, QByteArray());
        return true;
    }
    // Taken before start, which replaces the open transfer.
    const bool wasOpen = m_images.transferOpen();
    const ImageReceiver::Image previous = m_images.transfer();
    const quint16 status = m_images.start(request.data);
    if (status == ImageReceiver::Accepted) {
        if (wasOpen) {
            qCInfo(lcSim) << "transfer for target" << previous.target << "index" << previous.index
                          << "abandoned after" << previous.bytes.size() << "bytes";
        }
        qCInfo(lcSim) << "transfer started: target" << m_images.transfer().target << "index"
                      << m_images.transfer().index << "length" << m_images.announcedLength();
    } else {
        qCInfo(lcSim).noquote() << "malformed transfer start refused with error code" << status << ":"
                                << request.data.toHex(' ');
    }
    *reply = m_outputUnit.reply(request, status, QByteArray());
    return true;
}

// Returns false, with no reply, when the block brings the hang-up or its answer is kept back. Data
// without a block number is refused as malformed and never reaches the receiver.
bool ChassisSim::handleTransferBlock(const ChassisRequest &request, QByteArray *reply)
{
    if (m_outputCard.areaTransferOpen()) {
        // The block faults are the firmware transfer's; the settings block has none.
        const OutputCard::Answer answer = m_outputCard.writeArea(request.data);
        qCDebug(lcSim) << "settings area block answered with" << answer.errCode << "- custom timing"
                       << m_outputCard.customTiming();
        *reply = m_outputUnit.reply(request, answer.errCode, answer.data);
        return true;
    }
    quint32 number = 0;
    const bool numbered = ImageReceiver::blockNumber(request.data, &number);
    // A hang-up block is neither stored nor answered.
    if (numbered && m_faults.hangsUpAtBlock(number)) {
        qCInfo(lcSim) << "block" << number << "arrived; the line hangs up once the output has left";
        m_hangUpPending = true;
        return false;
    }
    // A refusing fault comes first: the block is not looked at, so it is never stored.
    quint16 status = numbered ? m_faults.blockRefusal(number) : quint16(ImageReceiver::Malformed);
    // Accepted from blockRefusal means no refusing fault for this number, so the receiver judges
    // the block itself.
    if (status == ImageReceiver::Accepted) {
        const ImageReceiver::BlockResult result = m_images.receiveBlock(request.data);
        status = result.status;
        if (result.completed) {
            qCInfo(lcSim) << "image complete: target" << result.image.target << "index" << result.image.index
                          << result.image.bytes.size()
                          << "bytes; installed at the next boot into the firmware";
            dumpImage(result.image);
        }
    }
    if (!numbered) {
        qCDebug(lcSim) << "block without a number refused with error code" << status;
    } else if (status == ImageReceiver::Accepted) {
        qCDebug(lcSim) << "block" << number << "accepted,"
                       << request.data.size() - ImageReceiver::kBlockNumberLength << "bytes";
    } else {
        qCDebug(lcSim) << "block" << number << "refused with error code" << status;
    }
    // The block is kept back after it was stored, so the program misses the answer to a block the
    // chassis already holds.
    if (numbered && m_faults.dropsBlockAnswer(number)) {
        qCDebug(lcSim) << "answer to block" << number << "kept back";
        return false;
    }
    // The answer carries the block number it answers.
    *reply = m_outputUnit.reply(request, status,
                                request.data.left(numbered ? ImageReceiver::kBlockNumberLength : 0));
    return true;
}

// The file is named by target and index: target 2, index 1 gives target2-index1.bin, and a later
// image with the same pair replaces it.
void ChassisSim::dumpImage(const ImageReceiver::Image &image)
{
    if (m_options.dumpDir.isEmpty()) {
        return;
    }
    const QString path =
        QDir(m_options.dumpDir)
            .filePath(QStringLiteral("target%1-index%2.bin").arg(image.target).arg(image.index));
    // Written aside and renamed: a reader never sees half an image.
    QSaveFile file(path);
    // A short write or a failed commit leaves any earlier file at that path as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(image.bytes) != image.bytes.size() || !file.commit()) {
        qCWarning(lcSim).noquote() << "cannot write" << path << "-" << file.errorString();
        return;
    }
    qCDebug(lcSim).noquote() << "image written to" << path;
}

// Bootloader answers are sent raw, never as EMB frames. The flash is written out after each Write
// Memory that changed it; after a Go the pins start the firmware and the boot installs the flash
// if it changed.
void ChassisSim::receiveInBootloader(const QByteArray &bytes, Clock::time_point arrival)
{
    const BootloaderTarget::Result result = m_bootloader.receive(bytes);
    sendRaw(result.answer, arrival);
    if (result.flashWritten) {
        dumpFlash();
    }
    if (result.go) {
        m_pins.startFirmware();
        bootFirmware();
        qCInfo(lcSim) << "board now in mode" << SimAdapterProtocol::modeName(runningMode());
    }
}

// Each call writes the flash's written part anew, replacing the previous file.
void ChassisSim::dumpFlash()
{
    if (m_options.flashDumpPath.isEmpty()) {
        return;
    }
    const QByteArray bytes = m_flash.writtenPart();
    // Written aside and renamed, as the images are.
    QSaveFile file(m_options.flashDumpPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcSim).noquote() << "cannot write" << m_options.flashDumpPath << "-" << file.errorString();
    }
}

// The fault injector may put garbage before the frame and split it into segments, each queued to
// leave no earlier than notBefore.
void ChassisSim::sendEmbFrame(const QByteArray &frame, Clock::time_point notBefore)
{
    qCDebug(lcSim).noquote() << "out" << frame.toHex(' ');
    for (PacedWriter::Segment &segment : m_faults.segments(m_faults.garbage() + frame, notBefore)) {
        m_writer.enqueue(std::move(segment));
    }
}

// Unlike sendEmbFrame no garbage is added; an empty answer queues nothing.
void ChassisSim::sendRaw(const QByteArray &bytes, Clock::time_point notBefore)
{
    if (bytes.isEmpty()) {
        return;
    }
    qCDebug(lcSim).noquote() << "out" << bytes.toHex(' ');
    for (PacedWriter::Segment &segment : m_faults.segments(bytes, notBefore)) {
        m_writer.enqueue(std::move(segment));
    }
}

// Whole-line requests are compared with the full line; PREPARE, CBUS and LOG with the text before
// the first space, the rest being the argument. Anything else gets an error reply.
QByteArray ChassisSim::handleControlLine(const QByteArray &line)
{
    using namespace SimAdapterProtocol;
    qCDebug(lcSim).noquote() << "control:" << line;
    const int space = line.indexOf(' ');
    const QByteArray verb = space < 0 ? line : line.left(space);
    const QByteArray argument = space < 0 ? QByteArray() : line.mid(space + 1);
    if (line == kModeRequest) {
        return modeReply(m_pins.mode());
    }
    if (line == kPortRequest) {
        QList<QByteArray> paths{QFile::encodeName(m_line.slavePath())};
        if (!m_options.linkPath.isEmpty()) {
            paths.append(QFile::encodeName(m_options.linkPath));
        }
        return portReply(paths);
    }
    if (line == kPreparedRequest) {
        return preparedReply(m_eepromMarker);
    }
    // A new marker turns the CBUS pins into I/O pins only after a REPLUG.
    if (verb == kPrepareRequest) {
        if (!validMarker(argument)) {
            return errorReply("PREPARE needs a marker of four printable characters");
        }
        if (argument != m_eepromMarker) {
            qCInfo(lcSim).noquote() << "adapter EEPROM prepared with marker" << argument
                                    << "- its CBUS pins become I/O pins at the next enumeration";
        }
        m_eepromMarker = argument;
        return preparedReply(m_eepromMarker);
    }
    if (line == kReplugRequest) {
        // The board keeps running; only the adapter enumerates again.
        if (!m_eepromMarker.isEmpty() && !m_cbusIoMode) {
            qCInfo(lcSim) << "adapter replugged: its CBUS pins are I/O pins now";
        }
        // I/O mode follows the marker: on once one is set.
        m_cbusIoMode = !m_eepromMarker.isEmpty();
        return modeReply(m_pins.mode());
    }
    if (verb == kCbusRequest) {
        if (!m_cbusIoMode) {
            // The reason tells an unprepared adapter from a prepared one that still needs a
            // replug.
            return errorReply(m_eepromMarker.isEmpty() ? kNotPreparedReason : kNeedsReplugReason);
        }
        quint8 pattern = 0;
        if (!parseCbusPattern(argument, &pattern)) {
            return errorReply("CBUS needs two hex digits");
        }
        const BoardMode before = runningMode();
        const BoardPins::Change change = m_pins.apply(pattern);
        // The chatter goes out only when this change holds a running firmware in reset and the
        // line is open.
        if (change == BoardPins::Change::HeldReset && before == BoardMode::Normal &&
            !m_options.chatterBeforeReset.isEmpty() && m_line.isOpen()) {
            // Written straight into the line: it is out before the reset stops the firmware.
            m_line.write(m_options.chatterBeforeReset.constData(),
                         size_t(m_options.chatterBeforeReset.size()));
            qCInfo(lcSim) << "firmware sent" << m_options.chatterBeforeReset.size()
                          << "bytes before the reset";
        }
        applyPinChange(change);
        return modeReply(m_pins.mode());
    }
    if (line == kReportsRequest) {
        return reportsReply(m_reports.json());
    }
    if (verb == kLogRequest) {
        if (!m_line.isOpen()) {
            return errorReply("line closed");
        }
        // LOG is refused unless the firmware runs, also when the pins say normal but the flash
        // held no whole program.
        if (runningMode() != BoardMode::Normal) {
            return errorReply("board is not running its firmware");
        }
        sendEmbFrame(m_outputUnit.logLineFrame(argument), Clock::now());
        return modeReply(m_pins.mode());
    }
    return errorReply("unknown request");
}

// A reset drops queued output, the partial request, the bootloader's progress, the settings area
// and any open image transfer. A boot either starts the firmware or restarts the bootloader; both
// clear the no-firmware fall-back so the mode follows the pins again.
void ChassisSim::applyPinChange(BoardPins::Change change)
{
    switch (change) {
    case BoardPins::Change::None:
        return;
    case BoardPins::Change::HeldReset:
        // The transmitter stops mid-byte; whatever was received is lost.
        m_noFirmware = false;
        m_writer.clear();
        m_parser.reset();
        m_bootloader.reset();
        m_outputCard.abandonAreaTransfer();
        if (m_images.transferOpen()) {
            qCInfo(lcSim) << "board reset: the transfer in progress is lost";
            m_images.abandonTransfer();
        }
        break;
    case BoardPins::Change::Booted:
        if (m_pins.mode() == BoardMode::Normal) {
            bootFirmware();
        } else {
            m_noFirmware = false;
            m_bootloader.reset();
        }
        break;
    }
    qCInfo(lcSim) << "board now in mode" << SimAdapterProtocol::modeName(runningMode());
}

// A normal boot without a whole program in flash reports Bootloader, matching what receives the
// bytes; otherwise the pins decide.
SimAdapterProtocol::BoardMode ChassisSim::runningMode() const
{
    return m_noFirmware ? BoardMode::Bootloader : m_pins.mode();
}

// The parser is reset first, so a frame half received before the boot is dropped. Without a whole
// program nothing is installed and received images stay with the receiver for a later boot. When
// images and the flash both changed since the last boot, the flash is installed after the images.
// The boot log frames are queued last.
void ChassisSim::bootFirmware()
{
    m_parser.reset();
    const QString problem = WholeImage::problem(m_flash);
    m_noFirmware = !problem.isEmpty();
    if (m_noFirmware) {
        // Images received over the link wait for a boot that runs the firmware.
        m_bootloader.reset();
        qCInfo(lcSim).noquote() << "the flash holds no whole program (" + problem +
                                       "): the firmware does not start, the board stays in its bootloader";
        return;
    }
    // The boot installs what was received since the last one; see InstalledFirmware.
    for (const ImageReceiver::Image &image : m_images.takeCompleted()) {
        m_firmware.install(image.target, image.index, image.bytes);
    }
    // Only a flash that changed since the last boot: an image received over the link
    // later must not be overruled by the same old flash at every restart.
    if (m_flash.generation() != m_installedFlash) {
        m_installedFlash = m_flash.generation();
        m_firmware.installFlash(m_flash.content());
    }
    for (const QByteArray &frame : m_outputUnit.bootLogFrames()) {
        sendEmbFrame(frame, Clock::now());
    }
}

// Queued output is dropped, so a hang-up that run takes from POLLHUP discards whatever was not yet
// written.
void ChassisSim::hangUp()
{
    m_hangUpPending = false;
    m_draining = false;
    m_writer.clear();
    m_line.hangUp();
    qCInfo(lcSim) << "line hung up";
}
