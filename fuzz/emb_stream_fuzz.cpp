// The EMB reply stream as the decoder thread of a link sees it: the frame cutter and the
// decoder behind it, fed the same bytes whole, in random chunks and byte by byte. The
// frames cut, and what the decoder announces for them, must not depend on the chunking;
// every frame cut starts with a reply head and is as long as its length field says.
#include "fuzz/support/chunker.h"
#include "fuzz/support/fuzzsupport.h"

#include "systemcomm/embframecutter.h"
#include "systemcomm/embframelayout.h"
#include "systemcomm/syncdatadecoder.h"

#include <QList>

#include <cstddef>
#include <cstdint>

namespace {

// The decoder's batch step, callable without starting its thread.
class DirectDecoder : public SyncDataDecoder
{
public:
    using SyncDataDecoder::processBatch;
};

struct Announcement
{
    int kind;
    int code;
    quint32 command;
    quint16 error;
    bool isWrite;
    QByteArray data;

    bool operator==(const Announcement &o) const
    {
        return kind == o.kind && code == o.code && command == o.command && error == o.error &&
               isWrite == o.isWrite && data == o.data;
    }
};

struct CutResult
{
    QList<QByteArray> frames;
    QByteArray rest;
};

CutResult cutAll(const QList<QByteArray> &chunks)
{
    CutResult result;
    EmbFrameCutter cutter(result.rest);
    cutter.setTraceEnabled(false);
    for (const QByteArray &chunk : chunks) {
        EmbFrameCutter::Result cut = cutter.getCompletePacket(chunk);
        while (cut.status != EmbFrameCutter::Incomplete) {
            const QByteArray &frame = cut.frame;
            FUZZ_CHECK(frame.size() >= EmbFrameCutter::kShortestFrame &&
                       frame.size() <= EmbFrameCutter::kLongestFrame);
            FUZZ_CHECK(quint8(frame.at(0)) == EmbFrame::kReplyHead0 &&
                       quint8(frame.at(1)) == EmbFrame::kReplyHead1);
            const int field = quint8(frame.at(EmbFrame::kOffsetFrameLength)) |
                              quint8(frame.at(EmbFrame::kOffsetFrameLength + 1)) << 8;
            FUZZ_CHECK(frame.size() == field + EmbFrame::kLengthFieldBias);
            FUZZ_CHECK((cut.status == EmbFrameCutter::Complete) == result.rest.isEmpty());
            result.frames.append(frame);
            if (cut.status == EmbFrameCutter::Complete)
                break;
            cut = cutter.getCompletePacket(QByteArray());
        }
        // Waiting bytes never exceed one largest frame plus the chunk just added.
        FUZZ_CHECK(result.rest.size() <= EmbFrameCutter::kLongestFrame + chunk.size());
    }
    return result;
}

QList<Announcement> decodeAll(const QList<QByteArray> &chunks, int *pending)
{
    QList<Announcement> heard;
    DirectDecoder decoder;
    QObject::connect(&decoder, &SyncDataDecoder::signal_praseEMBData,
                     [&heard](CommonType::ST_CmdType type, const UnPackgePara &para) {
                         FUZZ_CHECK(para.len <= EmbFrame::kMaxData);
                         heard.append({type.kind, type.code, para.reqCmdCode, para.reqErrCode,
                                       para.bodyHead.isWrite, para.data()});
                     });
    decoder.processBatch(chunks);
    *pending = decoder.pendingByteCount();
    return heard;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return -1; // a few frames are enough; the byte-wise pass is quadratic in the worst case
    const QByteArray stream(reinterpret_cast<const char *>(data), int(size));
    const QList<QList<QByteArray>> chunkings = {
        {stream}, Chunker::split(stream, 7), Chunker::split(stream, 200), Chunker::bytewise(stream)};

    const CutResult whole = cutAll(chunkings.first());
    int wholePending = 0;
    const QList<Announcement> wholeHeard = decodeAll(chunkings.first(), &wholePending);
    FUZZ_CHECK(wholePending == whole.rest.size());
    for (int i = 1; i < chunkings.size(); ++i) {
        const CutResult cut = cutAll(chunkings.at(i));
        FUZZ_CHECK(cut.frames == whole.frames);
        // The cutter looks at waiting bytes only once a base header's worth is there, so
        // smaller chunks may leave a few unexamined bytes more; never fewer.
        FUZZ_CHECK(cut.rest.endsWith(whole.rest));
        FUZZ_CHECK(cut.rest.size() == whole.rest.size() || cut.rest.size() < EmbFrame::kMinFrameLength ||
                   (quint8(cut.rest.at(0)) == EmbFrame::kReplyHead0 &&
                    quint8(cut.rest.at(1)) == EmbFrame::kReplyHead1));
        int pending = 0;
        FUZZ_CHECK(decodeAll(chunkings.at(i), &pending) == wholeHeard);
        FUZZ_CHECK(pending == cut.rest.size());
    }
    return 0;
}
