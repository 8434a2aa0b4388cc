#include "bootloadertarget.h"

#include "flashmemory.h"
#include "simlog.h"
#include "simoptions.h"

namespace {

constexpr quint8 kSync = 0x7F;
constexpr quint8 kAck = 0x79;
constexpr quint8 kNack = 0x1F;

constexpr quint8 kGet = 0x00;
constexpr quint8 kGetVersion = 0x01;
constexpr quint8 kGetId = 0x02;
constexpr quint8 kReadMemory = 0x11;
constexpr quint8 kGo = 0x21;
constexpr quint8 kWriteMemory = 0x31;
constexpr quint8 kErase = 0x43;
constexpr quint8 kExtendedErase = 0x44;
// Not a bootloader command: the board's identification request.
constexpr quint8 kIdentify = 0x06;

// Bootloader protocol version 3.1: the one with Extended Erase.
constexpr quint8 kVersion = 0x31;
// STM32F302xD/E and F303xD/E: 512 KiB of flash in uniform 2 KiB pages, as FlashMemory.
constexpr quint16 kProductId = 0x0446;

constexpr int kAddressFieldSize = 5; // four address bytes, most significant first, and their XOR
constexpr quint8 kGlobalErase = 0xFF;
constexpr quint8 kGlobalEraseConfirm = 0x00;
constexpr int kMassErase = 0xFFFF;
constexpr int kFirstSpecialErase = 0xFFF0; // 0xFFFE, 0xFFFD: bank erases; the rest reserved

// The identification answers: ACK, four pattern bytes, ACK.
const QByteArray kCaptureId = QByteArray::fromHex("793356454679");
const QByteArray kBackplaneId = QByteArray::fromHex("793356456b79");

quint8 xorOf(const QByteArray &bytes)
{
    quint8 sum = 0;
    for (char byte : bytes) {
        sum ^= quint8(byte);
    }
    return sum;
}

quint8 at(const QByteArray &bytes, int index)
{
    return quint8(bytes.at(index));
}

// The address of an address field; false when its checksum is wrong.
bool addressOf(const QByteArray &field, quint32 *address)
{
    *address = quint32(at(field, 0)) << 24 | quint32(at(field, 1)) << 16 | quint32(at(field, 2)) << 8 |
               quint32(at(field, 3));
    return xorOf(field.left(4)) == at(field, 4);
}

} // namespace

BootloaderTarget::BootloaderTarget(const SimOptions &options, FlashMemory *flash)
    : m_options(options), m_flash(flash)
{
}

BootloaderTarget::Result BootloaderTarget::receive(const QByteArray &bytes)
{
    Result result;
    for (char byte : bytes) {
        if (m_options.muteAfter >= 0 && m_received >= m_options.muteAfter) {
            break;
        }
        if (++m_received == m_options.muteAfter) {
            qCInfo(lcSim) << "bootloader goes silent after" << m_received << "bytes (--mute-after)";
        }
        feed(quint8(byte), &result);
        if (result.go) {
            break;
        }
    }
    return result;
}

void BootloaderTarget::reset()
{
    m_state = State::Sync;
    m_field.clear();
    m_fieldSize = 0;
    m_received = 0;
    m_writes = 0;
}

void BootloaderTarget::expect(State state, int length)
{
    m_state = state;
    m_field.clear();
    m_fieldSize = length;
}

void BootloaderTarget::ack(Result *result)
{
    result->answer.append(char(kAck));
}

void BootloaderTarget::nack(Result *result, const char *why)
{
    qCDebug(lcSim) << "bootloader NACK:" << why;
    result->answer.append(char(kNack));
    expect(State::Command, 0);
}

void BootloaderTarget::feed(quint8 byte, Result *result)
{
    switch (m_state) {
    case State::Sync:
        // Before synchronisation the bootloader only listens for the sync byte.
        if (byte == kSync) {
            qCDebug(lcSim) << "bootloader synchronised";
            ack(result);
            m_state = State::Command;
        }
        return;
    case State::Command:
        if (byte == kSync) {
            nack(result, "sync byte on a synchronised line");
            return;
        }
        m_command = byte;
        m_state = State::Complement;
        return;
    case State::Complement:
        m_state = State::Command;
        if (byte != quint8(~m_command)) {
            nack(result, "command complement wrong");
            return;
        }
        startCommand(m_command, result);
        return;
    default:
        m_field.append(char(byte));
        if (m_field.size() == m_fieldSize) {
            const QByteArray field = m_field;
            m_field.clear();
            completeField(field, result);
        }
        return;
    }
}

void BootloaderTarget::startCommand(quint8 command, Result *result)
{
    qCDebug(lcSim) << "bootloader command" << Qt::hex << uint(command);
    switch (command) {
    case kGet: {
        const quint8 erase = m_options.extendedErase ? kExtendedErase : kErase;
        const QByteArray commands = QByteArray::fromRawData("\x00\x01\x02\x11\x21\x31", 6) + char(erase);
        ack(result);
        result->answer.append(char(commands.size())); // bytes that follow, less one
        result->answer.append(char(kVersion));
        result->answer.append(commands);
        ack(result);
        return;
    }
    case kGetVersion:
        ack(result);
        // Version, then two option bytes kept at 0 for compatibility.
        result->answer.append(char(kVersion));
        result->answer.append(2, '\0');
        ack(result);
        return;
    case kGetId:
        ack(result);
        result->answer.append(char(1)); // two bytes follow
        result->answer.append(char(kProductId >> 8));
        result->answer.append(char(kProductId & 0xFF));
        ack(result);
        return;
    case kReadMemory:
        if (m_options.readProtected) {
            nack(result, "Read Memory refused: read protection (--read-protected)");
            return;
        }
        ack(result);
        expect(State::ReadAddress, kAddressFieldSize);
        return;
    case kGo:
        ack(result);
        expect(State::GoAddress, kAddressFieldSize);
        return;
    case kWriteMemory:
        ack(result);
        expect(State::WriteAddress, kAddressFieldSize);
        return;
    case kErase:
        ack(result);
        expect(State::EraseCount, 1);
        return;
    case kExtendedErase:
        if (!m_options.extendedErase) {
            nack(result, "Extended Erase not served (--no-extended-erase)");
            return;
        }
        ack(result);
        expect(State::ExtendedCount, 2);
        return;
    case kIdentify:
        switch (m_options.bootId) {
        case SimOptions::BootId::Capture:
            result->answer.append(kCaptureId);
            return;
        case SimOptions::BootId::Backplane:
            result->answer.append(kBackplaneId);
            return;
        case SimOptions::BootId::None:
            break;
        }
        nack(result, "unknown command");
        return;
    default:
        nack(result, "unknown command");
        return;
    }
}

void BootloaderTarget::completeField(const QByteArray &field, Result *result)
{
    switch (m_state) {
    case State::ReadAddress:
    case State::GoAddress:
    case State::WriteAddress: {
        const State state = m_state;
        if (!addressOf(field, &m_address)) {
            nack(result, "address checksum wrong");
            return;
        }
        if (!FlashMemory::contains(m_address)) {
            nack(result, "address outside the flash");
            return;
        }
        ack(result);
        if (state == State::ReadAddress) {
            expect(State::ReadCount, 2);
        } else if (state == State::WriteAddress) {
            expect(State::WriteCount, 1);
        } else {
            qCInfo(lcSim) << "bootloader Go to" << Qt::hex << m_address << "- the board runs its firmware";
            result->go = true;
            expect(State::Sync, 0);
        }
        return;
    }
    case State::ReadCount: {
        const int count = at(field, 0) + 1;
        if (at(field, 1) != quint8(~at(field, 0))) {
            nack(result, "read count complement wrong");
            return;
        }
        if (!FlashMemory::contains(m_address, count)) {
            nack(result, "read past the end of the flash");
            return;
        }
        ack(result);
        result->answer.append(m_flash->read(m_address, count));
        expect(State::Command, 0);
        return;
    }
    case State::WriteCount:
        m_count = at(field, 0);
        expect(State::WriteData, m_count + 2);
        return;
    case State::WriteData:
        finishWrite(field, result);
        return;
    case State::EraseCount:
        m_count = at(field, 0);
        if (m_count == kGlobalErase) {
            expect(State::EraseGlobal, 1);
        } else {
            expect(State::ErasePages, m_count + 2);
        }
        return;
    case State::EraseGlobal:
        if (at(field, 0) != kGlobalEraseConfirm) {
            nack(result, "global erase not confirmed with 0x00");
            return;
        }
        qCInfo(lcSim) << "bootloader global erase";
        m_flash->eraseAll();
        ack(result);
        expect(State::Command, 0);
        return;
    case State::ErasePages: {
        const QByteArray pages = field.left(m_count + 1);
        if ((quint8(m_count) ^ xorOf(pages)) != at(field, field.size() - 1)) {
            nack(result, "erase checksum wrong");
            return;
        }
        QList<int> numbers;
        for (char page : pages) {
            numbers.append(quint8(page));
        }
        finishPageErase(numbers, result);
        return;
    }
    case State::ExtendedCount:
        m_count = at(field, 0) << 8 | at(field, 1);
        if (m_count >= kFirstSpecialErase) {
            expect(State::ExtendedCode, 1);
        } else {
            expect(State::ExtendedPages, 2 * (m_count + 1) + 1);
        }
        return;
    case State::ExtendedCode:
        if ((quint8(m_count >> 8) ^ quint8(m_count)) != at(field, 0)) {
            nack(result, "extended erase checksum wrong");
            return;
        }
        if (m_count != kMassErase) {
            nack(result, "bank erase or reserved code: the flash has one bank");
            return;
        }
        qCInfo(lcSim) << "bootloader mass erase";
        m_flash->eraseAll();
        ack(result);
        expect(State::Command, 0);
        return;
    case State::ExtendedPages: {
        const QByteArray pages = field.left(field.size() - 1);
        if ((quint8(m_count >> 8) ^ quint8(m_count) ^ xorOf(pages)) != at(field, field.size() - 1)) {
            nack(result, "extended erase checksum wrong");
            return;
        }
        QList<int> numbers;
        for (int i = 0; i < pages.size(); i += 2) {
            numbers.append(at(pages, i) << 8 | at(pages, i + 1));
        }
        finishPageErase(numbers, result);
        return;
    }
    case State::Sync:
    case State::Command:
    case State::Complement:
        break;
    }
}

void BootloaderTarget::finishWrite(const QByteArray &field, Result *result)
{
    const QByteArray data = field.left(m_count + 1);
    const int index = m_writes++;
    if ((quint8(m_count) ^ xorOf(data)) != at(field, field.size() - 1)) {
        nack(result, "write checksum wrong");
        return;
    }
    if (index == m_options.nackChunk) {
        qCInfo(lcSim) << "Write Memory" << index << "refused (--nack-chunk)";
        nack(result, "--nack-chunk");
        return;
    }
    QByteArray stored = data;
    const qint64 wrong = m_options.wrongByteAddress - qint64(m_address);
    if (m_options.wrongByteAddress >= 0 && wrong >= 0 && wrong < stored.size()) {
        // A faulty cell: the write is acknowledged all the same.
        const quint8 written = quint8(stored.at(int(wrong)));
        const quint8 kept =
            m_options.wrongByteValue >= 0 ? quint8(m_options.wrongByteValue) : quint8(written ^ 0x01);
        stored[int(wrong)] = char(kept);
        qCInfo(lcSim) << "flash stores" << Qt::hex << kept << "instead of" << written << "at"
                      << m_options.wrongByteAddress << "(--flash-wrong-byte)";
    }
    if (!m_flash->write(m_address, stored)) {
        nack(result, "write leaves the flash or covers bytes that are not erased");
        return;
    }
    qCDebug(lcSim) << "bootloader wrote" << data.size() << "bytes at" << Qt::hex << m_address;
    result->flashWritten = true;
    ack(result);
    expect(State::Command, 0);
}

void BootloaderTarget::finishPageErase(const QList<int> &pages, Result *result)
{
    if (!m_flash->erasePages(pages)) {
        nack(result, "page number out of range");
        return;
    }
    qCInfo(lcSim) << "bootloader erased" << pages.size() << "pages";
    ack(result);
    expect(State::Command, 0);
}
