#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>
#include <functional>

// The client side of the STM32 USART bootloader, as far as the upgrade uses it:
// synchronisation, erase (Extended Erase with a fallback to Erase), writing a program in
// 256-byte chunks and reading it back (Read Memory) to compare it with what was written. It knows the bytes
// and their order; the caller supplies the line and the wait for each reply.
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
        // Like expectReply, for a reply that is the ACK followed by `count` data bytes (Read
        // Memory): waitReply then ends once all of them came (or on a NACK, or the limit).
        std::function<void(int count)> expectData;
        // The data bytes of the reply expectData armed, the ACK left off (short when the
        // wait ran out); the line goes back to plain replies.
        std::function<QByteArray()> takeData;
    };

    // The outcome of reading a written range back.
    struct Verification
    {
        enum class Outcome
        {
            Match,         // every byte of the program reads back as written
            Mismatch,      // address holds `read` where `written` was written
            ReadProtected, // the bootloader refused the Read Memory command (at address)
            Failed         // the read of the chunk at address was refused or not answered
        };
        Outcome outcome = Outcome::Failed;
        quint32 address = 0;
        quint8 written = 0;
        quint8 read = 0;
    };

    static constexpr quint32 FlashStart = 0x08000000;
    static constexpr int ChunkSize = 256;
    static constexpr quint8 CommandErase = 0x43;
    static constexpr quint8 CommandExtendedErase = 0x44;
    static constexpr quint8 CommandReadMemory = 0x11;
    // The shortest wait of each step, whatever the configured limit: a bootloader answers
    // the synchronisation, a command and a 256-byte write within milliseconds, but a mass
    // erase of the whole flash takes many seconds on a real board.
    static constexpr int SyncLimitMs = 1000;
    static constexpr int CommandLimitMs = 1000;
    static constexpr int WriteLimitMs = 1000;
    static constexpr int ReadLimitMs = 1000;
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
    // Reads the program's range back from `address` in chunks of 256 bytes and compares it
    // with the program. The last chunk reads only the program's own bytes: the 0xFF padding
    // that write() added after them is not compared. Stops at the first differing byte;
    // progress(percent) after each chunk.
    Verification verify(quint32 address, const QByteArray &program,
                        const std::function<void(int percent)> &progress);
    // One Read Memory of `count` bytes (1..256) into *data. Nack only when the command
    // itself was refused (read protection); a refused address or count is NoReply.
    Reply readMemory(quint32 address, int count, QByteArray *data);

    // The four address bytes, most significant first, followed by their XOR.
    static QByteArray addressFrame(quint32 address);
    // Byte count (N - 1 = 0xFF), the 256 data bytes, and the XOR of all of them.
    static QByteArray dataFrame(const QByteArray &chunk);
    // The byte count of a Read Memory (N - 1) followed by its complement.
    static QByteArray readCountFrame(int count);
    static int chunkCount(int programSize) { return (programSize + ChunkSize - 1) / ChunkSize; }

    // Where write() prints its one-line summary: standard output unless changed (the
    // command line keeps its standard output for reports). Set before any upgrade runs.
    static void setSummaryStream(FILE *stream);

private:
    // Arms the wait, sends, waits at least floorMs. NoReply when the bytes could not be sent.
    Reply request(const QByteArray &bytes, int floorMs);

    Line m_line;
};
