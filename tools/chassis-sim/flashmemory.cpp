#include "flashmemory.h"

FlashMemory::FlashMemory() : m_bytes(kSize, kErased), m_programmed(kSize, false) {}

FlashMemory::FlashMemory(const QByteArray &image) : FlashMemory()
{
    const int length = qMin(image.size(), kSize);
    m_bytes.replace(0, length, image.left(length));
    m_programmed.fill(true, 0, length);
}

bool FlashMemory::programmed(quint32 address, int length) const
{
    if (!contains(address, length)) {
        return false;
    }
    const int offset = int(address - kBase);
    for (int i = offset; i < offset + length; ++i) {
        if (!m_programmed.testBit(i)) {
            return false;
        }
    }
    return true;
}

bool FlashMemory::contains(quint32 address, int length)
{
    if (length < 1 || address < kBase) {
        return false;
    }
    const quint64 offset = address - kBase;
    return offset + quint64(length) <= quint64(kSize);
}

QByteArray FlashMemory::read(quint32 address, int length) const
{
    if (!contains(address, length)) {
        return QByteArray();
    }
    return m_bytes.mid(int(address - kBase), length);
}

bool FlashMemory::write(quint32 address, const QByteArray &bytes)
{
    if (!contains(address, bytes.size())) {
        return false;
    }
    const int offset = int(address - kBase);
    for (int i = 0; i < bytes.size(); ++i) {
        if (m_bytes.at(offset + i) != kErased) {
            return false;
        }
    }
    m_bytes.replace(offset, bytes.size(), bytes);
    m_programmed.fill(true, offset, offset + bytes.size());
    m_writtenEnd = qMax(m_writtenEnd, offset + bytes.size());
    ++m_generation;
    return true;
}

bool FlashMemory::erasePages(const QList<int> &pages)
{
    for (int page : pages) {
        if (page < 0 || page >= kPageCount) {
            return false;
        }
    }
    for (int page : pages) {
        m_bytes.replace(page * kPageSize, kPageSize, QByteArray(kPageSize, kErased));
        m_programmed.fill(false, page * kPageSize, (page + 1) * kPageSize);
    }
    ++m_generation;
    return true;
}

void FlashMemory::eraseAll()
{
    m_bytes.fill(kErased);
    m_programmed.fill(false);
    ++m_generation;
}
