#pragma once
// The board microcontroller's main flash as its bootloader sees it: 512 KiB from
// 0x08000000, in 256 uniform pages of 2 KiB (the layout of the part the bootloader
// reports, see BootloaderTarget). As on real flash a byte can only be programmed while it
// is erased; writing over one that is not 0xFF fails. Every operation is all or nothing:
// one that fails anywhere changes nothing. Besides the bytes it keeps which of them were
// programmed since their page was last erased: a write cut off half way leaves bytes
// that read 0xFF but were never written (see WholeImage).
// Event-loop thread only.
#include <QBitArray>
#include <QByteArray>
#include <QList>
#include <QtGlobal>

class FlashMemory
{
public:
    static constexpr quint32 kBase = 0x08000000;
    static constexpr int kPageSize = 2048;
    static constexpr int kPageCount = 256;
    static constexpr int kSize = kPageSize * kPageCount;
    static constexpr char kErased = char(0xFF);

    // Erased throughout: no byte programmed.
    FlashMemory();
    // Holding `image` from the start, every byte of it programmed (the factory's flash).
    explicit FlashMemory(const QByteArray &image);

    // The range [address, address + length) lies inside the flash (length >= 1).
    static bool contains(quint32 address, int length = 1);

    // Empty when the range is not inside the flash.
    QByteArray read(quint32 address, int length) const;
    // False (nothing written) when the range leaves the flash or covers a byte that is
    // not erased.
    bool write(quint32 address, const QByteArray &bytes);
    // False (nothing erased) when a page number is out of range.
    bool erasePages(const QList<int> &pages);
    void eraseAll();

    const QByteArray &content() const { return m_bytes; }
    // Every byte of [address, address + length) was programmed since its page was erased.
    bool programmed(quint32 address, int length) const;
    // From the start up to the highest byte ever written (erasing does not shorten it);
    // empty before the first write.
    QByteArray writtenPart() const { return m_bytes.left(m_writtenEnd); }
    // Counts every change, so that a reader can tell whether the content moved on.
    quint64 generation() const { return m_generation; }

private:
    QByteArray m_bytes;
    QBitArray m_programmed; // one bit a byte
    int m_writtenEnd = 0;
    quint64 m_generation = 0;
};
