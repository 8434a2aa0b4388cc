#pragma once
// Process-wide flags the decoder threads raise and other threads poll.
//
// Threads: set only by the decoder threads; read and cleared by the link (handshake
// wait) and the bootloader path (probe and upgrade waits). Both are lock-free atomics.
#include <atomic>

namespace DecoderFlags {

// Set by the EMB decoder for every reply with command code 0.
std::atomic<bool> &handshakeReply();
// Set by the bootloader decoder for every non-empty chunk.
std::atomic<bool> &bootloaderReply();
// Set by the bootloader decoder to the BoardIdentity::Board of each identification it
// cuts, so that the probe knows the board before the tag reaches the GUI thread.
std::atomic<int> &identifiedBoard();

} // namespace DecoderFlags
