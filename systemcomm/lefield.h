#pragma once
// Little-endian field helpers for EMB payloads: controllers read and write the
// fields inside a reply's data and inside the payloads they build with these.
#include <QByteArray>
#include <QtGlobal>

// Reads count bytes from offset as a little-endian number (byte i shifted left by 8*i;
// bytes past the fourth do not fit the result and are ignored). Sets nextOffset to
// offset + count. Returns 0 when the array does not hold the whole field.
quint32 readLeField(const QByteArray &data, int offset, int count, int &nextOffset);

// Stores the low count bytes of value, least significant first, from offset on.
// Sets nextOffset to offset + count. A field that ends one byte past the array's end
// grows the array by that byte; one that ends further out is refused (false, nothing
// written). Returns true when something was written (count > 0).
bool writeLeField(QByteArray &data, int offset, int count, quint32 value, int &nextOffset);
