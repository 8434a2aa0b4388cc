#pragma once
// Registers the unpacked-frame records (UnPackgePara, FrameBodyHead, each also under its
// reference name) with Qt's meta-type system, so that queued connections and signal spies
// can carry them between threads. Called by the packer, the decoder and the link when they
// are built, and by the signal hub whose relay signals carry them. Any thread; registering
// again is harmless.
class FrameMetaTypes
{
public:
    static void registerAll();
};
