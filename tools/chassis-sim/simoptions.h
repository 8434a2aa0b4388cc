#pragma once
// Command line of kestrel-sim.
#include "selfcheckvalues.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

struct SimOptions
{
    // What the bootloader answers to the board identification request 0x06 0xF9.
    enum class BootId
    {
        None,     // NACK, as to any unknown command
        Capture,  // the capture card's pattern
        Backplane // the backplane's pattern
    };

    QString linkPath;    // stable symlink to the pty slave; empty: none
    QString controlPath; // adapter control socket; empty: none
    QString dumpDir;     // completed firmware images are written here; empty: nowhere
    // Power-up versions; images installed at a boot into the firmware replace them.
    QByteArray mcuVersion = "V1.2.3";
    QByteArray mcuDate = "2026-11-02 10:20:30";
    QByteArray fpgaVersion = "V1.2.3";
    QByteArray fpgaDate = "2026-11-02 10:20:30";
    QList<QByteArray> logLines; // device log lines sent on every boot into the firmware
    bool silent = false;        // never answer the handshake
    bool bootMode = false;      // start in the bootloader
    bool pace = false;          // bytes leave at the slave's line rate
    int garbage = 0;            // garbage bytes before each EMB frame sent
    int chunk = 0;              // write frames in chunks of this many bytes; 0: whole
    int chunkGapMs = 2;         // pause between chunks
    int dropEvery = 0;          // drop every Nth reply; 0: none
    int handshakeDelayMs = 0;   // delay before each handshake reply
    int closeAfter = 0;         // hang up the line after this many received frames; 0: never
    bool closeMidFrame = false; // with closeAfter: the last reply leaves only its first half
    // Bytes the firmware sends just before the board is held in reset (a last log line
    // still in the adapter when the port is opened again); empty: none.
    QByteArray chatterBeforeReset;
    // Firmware-transfer faults by block number, for every transfer.
    QMap<quint32, quint16> refuseBlocks; // block -> error code of its answer; not stored
    QSet<quint32> dropAckBlocks;         // stored, but not acknowledged
    QSet<quint32> closeDuringBlocks;     // the line hangs up as the block arrives
    // Bootloader.
    BootId bootId = BootId::None;
    bool extendedErase = true; // false: 0x44 is NACKed, as by an older bootloader
    int nackChunk = -1;        // NACK the data of this Write Memory since the boot; -1: none
    int muteAfter = -1;        // the bootloader goes silent after this many bytes; -1: never
    // A flash cell that stores the wrong value while its Write Memory is ACKed: the address
    // (-1: none) and the value stored there (-1: the written byte XOR 0x01).
    qint64 wrongByteAddress = -1;
    int wrongByteValue = -1;
    bool readProtected = false; // Read Memory is NACKed, as with read protection active
    QString flashDumpPath;     // the written part of the flash after every write; empty: none
    // The flash starts erased instead of holding the factory program: the board has no
    // firmware to start and sits in its bootloader (see WholeImage).
    bool flashErased = false;
    // Output unit settings and health.
    quint16 outputWriteError = 0; // error code of every settings write (which then changes nothing); 0: none
    int misstoredSplit = -1;      // an accepted split-mode write stores this instead; -1: what was written
    SelfCheckValues selfCheck;    // what the self-check sub-queries report
    QSet<int> selfCheckSilent;    // self-check sub-codes left unanswered
    QMap<int, int> selfCheckShort; // self-check sub-code -> data bytes its answer is cut to
    QString reportDumpPath;       // the host report record after every report; empty: none
    // The adapter's EEPROM is not yet prepared: its CBUS pins are no I/O pins until a
    // PREPARE request.
    bool adapterUnprepared = false;
    // Firmware that restarts as it was: images are received and stored (the flash written)
    // as ever, but every boot keeps reporting the versions from before.
    bool keepOldVersion = false;
    bool verbose = false; // log every frame in and out
    bool help = false;

    // Fills the options from argv. False with *error set on a bad command line.
    bool parse(const QStringList &arguments, QString *error);

    static QString helpText();
};
