#include "fuzz/support/chunker.h"

#include <QtGlobal>

namespace {

quint64 fnv1a(const QByteArray &bytes)
{
    quint64 hash = 1469598103934665603ull;
    for (char c : bytes) {
        hash ^= quint8(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace

QList<QByteArray> Chunker::split(const QByteArray &bytes, int maxChunk)
{
    QList<QByteArray> chunks;
    quint64 state = fnv1a(bytes) | 1u;
    int offset = 0;
    while (offset < bytes.size()) {
        // xorshift64
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const int size = 1 + int(state % quint64(maxChunk));
        chunks.append(bytes.mid(offset, size));
        offset += size;
    }
    return chunks;
}

QList<QByteArray> Chunker::bytewise(const QByteArray &bytes)
{
    QList<QByteArray> chunks;
    for (char c : bytes)
        chunks.append(QByteArray(1, c));
    return chunks;
}
