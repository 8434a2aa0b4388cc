#pragma once
// The board's STM32 system bootloader as seen over the serial line (ST AN3155), fed byte
// by byte so that requests may arrive in any split.
//
// After a boot into the bootloader it waits for the sync byte 0x7F and acknowledges it
// (0x79); anything else before it is line noise and ignored. Then each command is a
// command byte and its complement; a wrong complement or an unknown command gets NACK
// (0x1F). A 0x7F where a command should start is also NACKed at once: a client that
// synchronises again with a bootloader that is already synchronised gets an answer
// instead of waiting out its time-out. Served: Get, Get Version, Get ID (PID 0x0446, a
// 512 KiB part with 2 KiB pages), Read Memory, Go, Write Memory, Erase (global or a page
// list), Extended Erase (mass erase or a page list; bank erases are NACKed). Every
// address, count and checksum is checked; a failed step is NACKed and the bootloader
// waits for the next command. Only the main flash (FlashMemory) is addressable.
//
// Besides: the board identification request 0x06 0xF9 answers the pattern chosen with
// --boot-id; --no-extended-erase NACKs 0x44 (an older bootloader); --nack-chunk N NACKs
// the data of the Nth Write Memory since the boot; --mute-after N stops the bootloader
// after N received bytes since the boot; --flash-wrong-byte stores a wrong value at one
// address while acknowledging its write; --read-protected NACKs Read Memory. Event-loop
// thread only.
#include <QByteArray>
#include <QList>
#include <QtGlobal>

class FlashMemory;
struct SimOptions;

class BootloaderTarget
{
public:
    struct Result
    {
        QByteArray answer;         // bytes to send back
        bool flashWritten = false; // a Write Memory changed the flash
        bool go = false;           // a Go was acknowledged: the board now runs its firmware
    };

    BootloaderTarget(const SimOptions &options, FlashMemory *flash);

    // Bytes received in bootloader mode. Bytes after an acknowledged Go are not looked at:
    // the bootloader is gone.
    Result receive(const QByteArray &bytes);
    // A new boot into the bootloader: it waits for the sync byte again and the fault
    // counters start over.
    void reset();

private:
    enum class State
    {
        Sync,          // waiting for 0x7F
        Command,       // waiting for a command byte
        Complement,    // waiting for its complement
        ReadAddress,   // address and checksum (5 bytes)
        ReadCount,     // N and its complement
        GoAddress,     // address and checksum
        WriteAddress,  // address and checksum
        WriteCount,    // N
        WriteData,     // N + 1 bytes and the checksum
        EraseCount,    // N, 0xFF for a global erase
        EraseGlobal,   // the 0x00 after 0xFF
        ErasePages,    // N + 1 page numbers and the checksum
        ExtendedCount, // N, two bytes, 0xFFF0 and above: a special erase
        ExtendedCode,  // checksum of a special erase
        ExtendedPages  // N + 1 two-byte page numbers and the checksum
    };

    void feed(quint8 byte, Result *result);
    void startCommand(quint8 command, Result *result);
    // The bytes of the current field are in: acts on them.
    void completeField(const QByteArray &field, Result *result);
    void expect(State state, int length);
    void ack(Result *result);
    // Refuses the step and returns to waiting for a command.
    void nack(Result *result, const char *why);
    void finishWrite(const QByteArray &field, Result *result);
    void finishPageErase(const QList<int> &pages, Result *result);

    const SimOptions &m_options;
    FlashMemory *m_flash;
    State m_state = State::Sync;
    QByteArray m_field;   // bytes of the field being received
    int m_fieldSize = 0;  // its full length
    quint8 m_command = 0; // the command byte waiting for its complement
    quint32 m_address = 0;
    int m_count = 0; // N of the current command
    qint64 m_received = 0;
    int m_writes = 0; // Write Memory commands that reached their data since the boot
};
