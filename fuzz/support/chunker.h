#pragma once
// Splits a byte stream into chunks of pseudo-random sizes, the way reads of a serial line
// hand it out. The sizes follow from the bytes themselves, so an input always gives the
// same chunks and a saved crash replays as it happened.
#include <QByteArray>
#include <QList>

class Chunker
{
public:
    // Chunks of 1..maxChunk bytes covering bytes in order.
    static QList<QByteArray> split(const QByteArray &bytes, int maxChunk);
    // One byte per chunk.
    static QList<QByteArray> bytewise(const QByteArray &bytes);
};
