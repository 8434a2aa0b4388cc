#pragma once
// The virtual chassis: one event loop (poll over the pty master, the control socket
// and a signal fd) that feeds received bytes to the board in its current mode and
// sends the answers through the fault injector and the paced writer. Everything runs
// on the thread that calls run().
#include "adaptercontrolserver.h"
#include "boardpins.h"
#include "bootloadertarget.h"
#include "chassisrequestparser.h"
#include "faultinjector.h"
#include "flashmemory.h"
#include "hostreports.h"
#include "imagereceiver.h"
#include "inboundpacer.h"
#include "installedfirmware.h"
#include "outputcard.h"
#include "outputunit.h"
#include "pacedwriter.h"
#include "ptyline.h"

#include <QString>

struct SimOptions;

class ChassisSim
{
public:
    explicit ChassisSim(const SimOptions &options);
    ~ChassisSim();
    ChassisSim(const ChassisSim &) = delete;
    ChassisSim &operator=(const ChassisSim &) = delete;

    // Opens the line, the link and the control socket, then prints "PTY <slave>" on
    // stdout. False with *error set when any of it fails.
    bool start(QString *error);
    // Serves until SIGTERM, SIGINT or SIGHUP; returns the exit status.
    int run();

private:
    bool setUpSignals(QString *error);
    void readLine();
    // `arrival`: when the request's last byte reached the board.
    void handleRequest(const ChassisRequest &request, PacedWriter::Clock::time_point arrival);
    // Firmware transfer requests. False when no answer goes out.
    bool handleTransferStart(const ChassisRequest &request, QByteArray *reply);
    bool handleTransferBlock(const ChassisRequest &request, QByteArray *reply);
    // Output settings reads and writes. False when the request is none of them.
    bool handleOutputSetting(const ChassisRequest &request, QByteArray *reply);
    void dumpImage(const ImageReceiver::Image &image);
    void receiveInBootloader(const QByteArray &bytes, PacedWriter::Clock::time_point arrival);
    void dumpFlash();
    void sendEmbFrame(const QByteArray &frame, PacedWriter::Clock::time_point notBefore);
    void sendRaw(const QByteArray &bytes, PacedWriter::Clock::time_point notBefore);
    QByteArray handleControlLine(const QByteArray &line);
    void applyPinChange(BoardPins::Change change);
    // The pins let the board start its firmware: it does when the flash is whole, else the
    // board stays in its bootloader.
    void bootFirmware();
    // What the board runs: the pins' choice, but the bootloader when the firmware would
    // not start.
    SimAdapterProtocol::BoardMode runningMode() const;
    void hangUp();
    // With a hang-up pending: hangs up once the output has left and the program has
    // read it (or gave up reading). Returns when to look again, if at all.
    bool serviceHangUp(PacedWriter::Clock::time_point now, PacedWriter::Clock::time_point *lookAgain);

    const SimOptions &m_options;
    PtyLine m_line;
    PacedWriter m_writer;
    InboundPacer m_inbound;
    ChassisRequestParser m_parser;
    InstalledFirmware m_firmware;
    ImageReceiver m_images;
    OutputUnit m_outputUnit;
    OutputCard m_outputCard;
    HostReports m_reports;
    FlashMemory m_flash;
    BootloaderTarget m_bootloader;
    BoardPins m_pins;
    FaultInjector m_faults;
    AdapterControlServer m_control;
    // The preparation marker in the adapter's EEPROM; empty while it is unprepared.
    QByteArray m_eepromMarker;
    // The CBUS pins are I/O pins: the EEPROM was prepared before the adapter's last
    // enumeration (power-up or REPLUG).
    bool m_cbusIoMode;
    quint64 m_installedFlash = 0; // the flash generation the firmware last booted from
    // The pins chose the firmware, but the flash holds no whole program: the bootloader runs.
    bool m_noFirmware = false;
    int m_signalFd = -1;
    bool m_hangUpPending = false; // the frame limit was reached: close once output has left
    bool m_draining = false;      // all output has left; waiting for the program to read it
    PacedWriter::Clock::time_point m_drainStart{};
};
