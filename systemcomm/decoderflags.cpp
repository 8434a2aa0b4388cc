/*
 * Each accessor returns a function-local static atomic, created once on first call, so every
 * caller shares the same flag.
 */
#include "systemcomm/decoderflags.h"

namespace DecoderFlags {

std::atomic<bool> &handshakeReply()
{
    static std::atomic<bool> flag{false};
    return flag;
}

std::atomic<bool> &bootloaderReply()
{
    static std::atomic<bool> flag{false};
    return flag;
}

std::atomic<int> &identifiedBoard()
{
    static std::atomic<int> board{0};
    return board;
}

} // namespace DecoderFlags
