/*
 * Speaks the STM32 USART bootloader's byte protocol over a Line the caller supplies. Each step
 * goes through request(), which arms the reply wait, sends the bytes and waits at least the step's
 * floor; the answer is read as an Ack, a Nack or nothing. erase() and write() change the flash,
 * and verify() walks the same 256-byte chunks as write() through readMemory() to compare them with
 * the program. Beyond the Line, the only state is the summary stream that write() prints to,
 * shared by every instance.
 */
#include "systemcontrol/stm32bootloaderclient.h"

#include <QDebug>

#include <atomic>
#include <utility>

namespace {

constexpr char Sync = 0x7F;
constexpr char CommandWrite = 0x31;
// This is 255, the length byte of every Write Memory, because write() always sends a full padded
// chunk. It also seeds the data checksum.
constexpr quint8 LastByteIndex = Stm32BootloaderClient::ChunkSize - 1; // "N - 1" of a full chunk

// Atomic so that the set and the load in write() need no lock across threads. Null stands for
// standard output.
std::atomic<FILE *> g_summaryStream{nullptr};

// A command is its code followed by the code's complement; for example, Write Memory 0x31 goes out
// as 0x31 0xCE.
QByteArray command(quint8 code)
{
    QByteArray bytes;
    bytes.append(char(code));
    bytes.append(char(code ^ 0xFF));
    return bytes;
}

} // namespace

Stm32BootloaderClient::Stm32BootloaderClient(Line line) : m_line(std::move(line)) {}

void Stm32BootloaderClient::setSummaryStream(FILE *stream)
{
    g_summaryStream = stream;
}

// Example: 0x08000100 gives 08 00 01 00 and the checksum 08^00^01^00 = 0x09.
QByteArray Stm32BootloaderClient::addressFrame(quint32 address)
{
    QByteArray frame;
    char check = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char byte = char((address >> shift) & 0xFF);
        frame.append(byte);
        check = char(check ^ byte);
    }
    frame.append(check);
    return frame;
}

QByteArray Stm32BootloaderClient::dataFrame(const QByteArray &chunk)
{
    // A short chunk is padded with 0xFF up to 256 bytes, so a 100-byte last chunk carries 156
    // padding bytes; longer input is cut at 256. The checksum starts from the length byte, so it
    // covers the length and all data bytes.
    QByteArray data = chunk.left(ChunkSize);
    data.append(QByteArray(ChunkSize - data.size(), char(0xFF)));
    char check = char(LastByteIndex);
    for (char byte : data)
        check = char(check ^ byte);
    return char(LastByteIndex) + data + check;
}

QByteArray Stm32BootloaderClient::readCountFrame(int count)
{
    // A count of 256 gives 0xFF 0x00, and a count of 1 gives 0x00 0xFF. readMemory() keeps count
    // within 1..256, so the byte never wraps.
    const char last = char(count - 1);
    return QByteArray(1, last) + char(last ^ 0xFF);
}

Stm32BootloaderClient::Reply Stm32BootloaderClient::request(const QByteArray &bytes, int floorMs)
{
    // Arming comes before sending so that a reply arriving while send() still runs is already
    // awaited. A failed send returns NoReply without waiting.
    m_line.expectReply();
    if (!m_line.send(bytes))
        return Reply::NoReply;
    return m_line.waitReply(floorMs);
}

bool Stm32BootloaderClient::synchronise()
{
    // A Nack and silence both count as failure.
    return request(QByteArray(1, Sync), SyncLimitMs) == Reply::Ack;
}

bool Stm32BootloaderClient::erase(quint8 commandCode, const std::function<void()> &started)
{
    bool commandTaken = false;
    // Only 0x44 is tried first. When it is not acknowledged, the plain Erase path below runs, and
    // commandCode is switched so that the erase bytes match the command actually taken.
    if (commandCode == CommandExtendedErase) {
        const Reply reply = request(command(CommandExtendedErase), CommandLimitMs);
        if (reply == Reply::Ack) {
            commandTaken = true;
        } else {
            // Older bootloaders know only the plain Erase command.
            qDebug() << "Extended Erase not acknowledged, trying Erase";
            commandCode = CommandErase;
        }
    }
    if (!commandTaken) {
        const Reply reply = request(command(CommandErase), CommandLimitMs);
        // The erase bytes go only to a bootloader that took the command: silence is no go-ahead.
        if (reply != Reply::Ack) {
            qWarning() << (reply == Reply::Nack ? "the bootloader refused the Erase command"
                                                : "no answer to the Erase command; nothing erased");
            return false;
        }
    }

    // started() runs only after the command is acknowledged, so a refused erase never reports a
    // start.
    if (started)
        started();
    // Either way the whole flash goes: the slow step.
    const Reply reply =
        request(QByteArray::fromHex(commandCode == CommandErase ? "ff00" : "ffff00"), MassEraseLimitMs);
    // The bytes just sent ask for a global erase: 0xFF with complement 0x00 after Erase, or the
    // code 0xFFFF with checksum 0x00 after Extended Erase. Only an explicit Nack fails here;
    // silence is logged and treated as success, because the limit may run out before a long erase
    // ends.
    if (reply == Reply::Nack) {
        qWarning() << "the bootloader refused the erase";
        return false;
    }
    if (reply == Reply::NoReply)
        qWarning() << "no answer to the erase; going on";
    return true;
}

bool Stm32BootloaderClient::write(quint32 address, const QByteArray &program,
                                  const std::function<void(int percent)> &progress)
{
    const int total = int(program.size());
    const int chunks = chunkCount(total);
    FILE *summary = g_summaryStream.load();
    // The summary is printed even for an empty program; then chunks is 0, the loop is skipped and
    // true is returned. w_last is 0 when the last chunk is full.
    std::fprintf(summary ? summary : stdout, "w_addr=0x%08x, w_size=%d, all_len=%d, w_times=%d, w_last=%d\n",
                 unsigned(address), ChunkSize, total, chunks, total % ChunkSize);
    std::fflush(summary ? summary : stdout);

    for (int i = 0; i < chunks; ++i) {
        // Chunk i lands at address + 256·i. program.mid() yields fewer than 256 bytes only for the
        // last chunk, which dataFrame() pads.
        const quint32 chunkAddress = address + quint32(i * ChunkSize);
        const QByteArray chunk = program.mid(i * ChunkSize, ChunkSize);
        // Each chunk takes three steps, and each needs an Ack before the next: the Write command,
        // the address frame, then the data frame.
        Reply reply = request(command(CommandWrite), CommandLimitMs);
        if (reply == Reply::Ack) {
            // Logged while the bytes are on the line, not before they leave.
            const QByteArray target = addressFrame(chunkAddress);
            m_line.expectReply();
            if (m_line.send(target)) {
                qDebug() << target.toHex(' ');
                reply = m_line.waitReply(CommandLimitMs);
            } else {
                reply = Reply::NoReply;
            }
        }
        if (reply == Reply::Ack)
            reply = request(dataFrame(chunk), WriteLimitMs);
        // Whichever step failed, the loop ends here, and the chunks before it stay written.
        if (reply != Reply::Ack) {
            qWarning().noquote() << QStringLiteral("writing 0x%1 failed: %2")
                                        .arg(chunkAddress, 8, 16, QLatin1Char('0'))
                                        .arg(reply == Reply::Nack ? QStringLiteral("refused")
                                                                  : QStringLiteral("no answer"));
            return false;
        }
        // Reports the percent of program bytes sent so far, counting the last chunk's real size.
        // For 1000 bytes, the four chunks report 25, 51, 76 and 100.
        if (progress)
            progress(int(quint32(i * ChunkSize + chunk.size()) * 100u / quint32(total)));
    }
    return true;
}

Stm32BootloaderClient::Reply Stm32BootloaderClient::readMemory(quint32 address, int count, QByteArray *data)
{
    data->clear();
    // Out-of-range counts, and a Line without the data callbacks, end here before anything is
    // sent.
    if (count < 1 || count > ChunkSize || !m_line.expectData || !m_line.takeData)
        return Reply::NoReply;
    Reply reply = request(command(CommandReadMemory), CommandLimitMs);
    if (reply != Reply::Ack)
        return reply; // a NACK here: the bootloader reads nothing back (read protection)
    reply = request(addressFrame(address), CommandLimitMs);
    if (reply == Reply::Ack) {
        m_line.expectData(count);
        reply = m_line.send(readCountFrame(count)) ? m_line.waitReply(ReadLimitMs) : Reply::NoReply;
        *data = m_line.takeData();
        // By here takeData() has run whatever send() did, returning the line to plain replies. An
        // Ack with fewer bytes than count becomes NoReply, and every non-Ack after the address
        // step is NoReply, not Nack.
        if (reply == Reply::Ack && data->size() != count)
            reply = Reply::NoReply;
    }
    // Only the command's refusal means read protection.
    return reply == Reply::Ack ? Reply::Ack : Reply::NoReply;
}

Stm32BootloaderClient::Verification
Stm32BootloaderClient::verify(quint32 address, const QByteArray &program,
                              const std::function<void(int percent)> &progress)
{
    using Outcome = Verification::Outcome;
    const int total = int(program.size());
    const int chunks = chunkCount(total);
    Verification result;
    for (int i = 0; i < chunks; ++i) {
        const quint32 chunkAddress = address + quint32(i * ChunkSize);
        const QByteArray expected = program.mid(i * ChunkSize, ChunkSize);
        QByteArray read;
        // Each read asks for exactly the program bytes of the chunk, so a 1000-byte program reads
        // 256, 256, 256 and 232.
        const Reply reply = readMemory(chunkAddress, int(expected.size()), &read);
        if (reply != Reply::Ack) {
            // A Nack comes back only from a refused Read Memory command, hence ReadProtected; any
            // other outcome is Failed.
            result.outcome = reply == Reply::Nack ? Outcome::ReadProtected : Outcome::Failed;
            result.address = chunkAddress;
            qWarning().noquote() << QStringLiteral("reading 0x%1 back failed: %2")
                                        .arg(chunkAddress, 8, 16, QLatin1Char('0'))
                                        .arg(reply == Reply::Nack ? QStringLiteral("Read Memory refused")
                                                                  : QStringLiteral("refused or no answer"));
            return result;
        }
        for (int b = 0; b < expected.size(); ++b) {
            if (read.at(b) == expected.at(b))
                continue;
            result.outcome = Outcome::Mismatch;
            // The mismatch address is absolute: byte 3 of the chunk at 0x08000100 is reported at
            // 0x08000103.
            result.address = chunkAddress + quint32(b);
            result.written = quint8(expected.at(b));
            result.read = quint8(read.at(b));
            return result;
        }
        if (progress)
            progress(int(quint32(i * ChunkSize + expected.size()) * 100u / quint32(total)));
    }
    // An empty program reads nothing and still reports Match at the start address.
    result.outcome = Outcome::Match;
    result.address = address;
    return result;
}
