#include "systemcomm/lefield.h"

namespace {
// Bytes of a 32-bit value; wider fields get zero bytes above it.
constexpr int kValueBytes = 4;
} // namespace

quint32 readLeField(const QByteArray &data, int offset, int count, int &nextOffset)
{
    nextOffset = offset + count;
    if (offset < 0 || count < 0 || qint64(data.size()) < qint64(offset) + count) {
        return 0;
    }
    quint32 value = 0;
    for (int i = 0; i < count && i < kValueBytes; ++i) {
        value |= quint32(quint8(data.at(offset + i))) << (8 * i);
    }
    return value;
}

bool writeLeField(QByteArray &data, int offset, int count, quint32 value, int &nextOffset)
{
    nextOffset = offset + count;
    const qint64 last = qint64(offset) + count - 1;
    if (offset < 0 || count < 0 || last > data.size()) {
        return false;
    }
    if (count > 0 && last == data.size()) {
        // The field ends exactly one byte past the end: the array takes that byte.
        data.append('\0');
    }
    for (int i = 0; i < count; ++i) {
        const quint8 byte = i < kValueBytes ? quint8(value >> (8 * i)) : 0;
        data[offset + i] = char(byte);
    }
    return count > 0;
}
