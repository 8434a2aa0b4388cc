/*
 * Tests stored serial characters for the marker position by position: the first position whose
 * code equals the marker byte there gives true, so "kXYZ" against "kstr" matches at position 0.
 */
#include "platform/adaptermarker.h"

namespace AdapterMarker {

bool matches(const QVector<quint16> &stored, const QByteArray &marker)
{
    if (marker.size() != kLength || stored.size() < kLength)
        return false;
    for (int i = 0; i < kLength; ++i) {
        if (stored.at(i) == quint16(quint8(marker.at(i))))
            return true;
    }
    return false;
}

bool matches(const QByteArray &stored, const QByteArray &marker)
{
    QVector<quint16> codes;
    for (char c : stored)
        codes.append(quint16(quint8(c)));
    return matches(codes, marker);
}

} // namespace AdapterMarker
