#include "systemcomm/boardidentity.h"

namespace BoardIdentity {

Board of(const QByteArray &chunk)
{
    // toHex writes lower case.
    const QByteArray hex = chunk.toHex();
    if (hex.contains("33564546"))
        return Board::CaptureCard;
    if (hex.contains("ffffffff") || hex.contains("3356456b"))
        return Board::Backplane;
    return Board::None;
}

} // namespace BoardIdentity
