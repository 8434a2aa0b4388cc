#include "flashmemory.h"

FlashMemory::FlashMemory() : m_bytes(kSize, kErased) {}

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
    }
    ++m_generation;
    return true;
}

void FlashMemory::eraseAll()
{
    m_bytes.fill(kErased);
    ++m_generation;
}
