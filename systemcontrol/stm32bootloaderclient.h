#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>
#include <functional>

// The client side of the STM32 USART bootloader, as far as the upgrade uses it:
// synchronisation, erase (Extended Erase with a fallback to Erase), and writing a
// program in 256-byte chunks. It knows the bytes and their order; the caller supplies
// the line and the wait for each reply.
//
// Threads: runs on the caller's thread (the upgrade worker) and blocks in the waits.
class Stm32BootloaderClient
{
public:
    enum class Reply
    {
        Ack,     // the go-ahead
        Nack,    // the bootloader refused the request
        NoReply, // the wait ran out or the run was stopped
    };

    struct Line
    {
        // Arms the wait for the next reply; called before the bytes that expect one leave.
        std::function<void()> expectReply;
        // Queues bytes on the line; false when they cannot be sent.
        std::function<bool(const QByteArray &bytes)> send;
        // Waits for the reply armed last, at least floorMs (the step's own shortest limit;
        // the caller may wait longer, never shorter).
        std::function<Reply(int floorMs)> waitReply;
    };

    static constexpr quint32 FlashStart = 0x08000000;
    static constexpr int ChunkSize = 256;
    static constexpr quint8 CommandErase = 0x43;
    static constexpr quint8 CommandExtendedErase = 0x44;
    // The shortest wait of each step, whatever the configured limit: a bootloader answers
    // the synchronisation, a command and a 256-byte write within milliseconds, but a mass
    // erase of the whole flash takes many seconds on a real board.
    static constexpr int SyncLimitMs = 1000;
    static constexpr int CommandLimitMs = 1000;
    static constexpr int WriteLimitMs = 1000;
    static constexpr int MassEraseLimitMs = 20000;

    explicit Stm32BootloaderClient(Line line);

    // 0x7F; true on an ACK.
    bool synchronise();
    // Erases the whole flash with the command given (0x44 falls back to 0x43 when the
    // bootloader does not take it). False when the Erase command was refused or not
    // answered (nothing is erased then), or the erase itself was refused; a missing reply
    // to the erase itself is not an error (a slow erase may still have happened).
    // started() is called just before the bytes that make the bootloader erase leave.
    bool erase(quint8 command, const std::function<void()> &started = nullptr);
    // Writes the program from `address` in chunks of 256 bytes (the last padded with 0xFF);
    // progress(percent) after each chunk. False at the first refused or unanswered step.
    bool write(quint32 address, const QByteArray &program, const std::function<void(int percent)> &progress);

    // The four address bytes, most significant first, followed by their XOR.
    static QByteArray addressFrame(quint32 address);
    // Byte count (N - 1 = 0xFF), the 256 data bytes, and the XOR of all of them.
    static QByteArray dataFrame(const QByteArray &chunk);
    static int chunkCount(int programSize) { return (programSize + ChunkSize - 1) / ChunkSize; }

    // Where write() prints its one-line summary: standard output unless changed (the
    // command line keeps its standard output for reports). Set before any upgrade runs.
    static void setSummaryStream(FILE *stream);

private:
    // Arms the wait, sends, waits at least floorMs. NoReply when the bytes could not be sent.
    Reply request(const QByteArray &bytes, int floorMs);

    Line m_line;
};
