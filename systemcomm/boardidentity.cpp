#include "systemcomm/boardidentity.h"

namespace BoardIdentity {

Board of(const QByteArray &bytes)
{
    // Byte patterns, not hex text: a pattern may not start in the middle of a byte.
    static const QByteArray capture = QByteArray::fromHex("33564546");
    static const QByteArray backplane = QByteArray::fromHex("3356456b");
    static const QByteArray erased = QByteArray::fromHex("ffffffff");
    if (bytes.contains(capture))
        return Board::CaptureCard;
    if (bytes.contains(erased) || bytes.contains(backplane))
        return Board::Backplane;
    return Board::None;
}

} // namespace BoardIdentity
