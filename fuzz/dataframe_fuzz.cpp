// DataframePackge: any bytes given to the unpacker, and packing a request from fuzzed
// fields. A packed frame turned into a reply (head BB 55; the checksum stays valid, the
// head bytes only swap places) must unpack to exactly the fields it was packed from, and
// the frame cutter must cut it whole.
#include "fuzz/support/fuzzsupport.h"

#include "systemcomm/dataframepackge.h"
#include "systemcomm/embframecutter.h"
#include "systemcomm/embframelayout.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

namespace {

bool sameRecord(const UnPackgePara &a, const UnPackgePara &b)
{
    return a.reqCmdCode == b.reqCmdCode && a.reqErrCode == b.reqErrCode && a.len == b.len &&
           a.bodyHead.isWrite == b.bodyHead.isWrite && a.pData == b.pData;
}

void unpackAnyBytes(const QByteArray &bytes)
{
    DataframePackge &packer = DataframePackge::getInstance();
    UnPackgePara before;
    packer.getUnpackageData(before);
    const auto *raw = reinterpret_cast<const quint8 *>(bytes.constData());
    const quint16 length = quint16(qMin(bytes.size(), 0xFFFF));
    const bool accepted = packer.unpackPackageData(raw, length);
    DataframePackge::replyChecksumMatches(raw, length);
    UnPackgePara after;
    packer.getUnpackageData(after);
    FUZZ_CHECK(after.len <= EmbFrame::kMaxData);
    const bool bodyRead = accepted &&
                          quint8(bytes.at(EmbFrame::kOffsetFrameType)) == EmbFrame::kFrameTypeBody &&
                          length >= EmbFrame::kMinBodyFrameLength;
    if (!bodyRead) {
        // Refused, or a reply without a body (a head only, or a body cut before its
        // command header): the stored result of the last reply stays as it was.
        FUZZ_CHECK(sameRecord(before, after));
        return;
    }
    FUZZ_CHECK(length >= EmbFrame::kMinFrameLength);
    // The data and the checksum after them lie inside the bytes given: a cut frame is
    // never read as a value.
    FUZZ_CHECK(EmbFrame::kOffsetData + after.len + EmbFrame::kChecksumLength <= length);
    FUZZ_CHECK(after.data() == bytes.mid(EmbFrame::kOffsetData, after.len));
    FUZZ_CHECK(after.len == (quint8(bytes.at(EmbFrame::kOffsetDataLength)) |
                             quint8(bytes.at(EmbFrame::kOffsetDataLength + 1)) << 8));
}

void packAndUnpack(FuzzedDataProvider &input)
{
    PackgePara para;
    para.version = input.ConsumeIntegral<quint8>();
    para.priority = input.ConsumeIntegral<quint8>();
    para.frameType = EmbFrame::kFrameTypeBody;
    para.bodyHead.flagA = input.ConsumeBool();
    para.bodyHead.flagB = input.ConsumeBool();
    para.bodyHead.isWrite = input.ConsumeBool();
    para.bodyHead.flagC = input.ConsumeBool();
    para.bodyHead.headType = input.ConsumeIntegral<quint8>();
    para.bodyHead.headWord = input.ConsumeIntegral<quint16>();
    para.bodyHead.headExtra = input.ConsumeIntegral<quint64>();
    para.reqCmdCode = input.ConsumeIntegral<quint32>();
    const std::string payload = input.ConsumeRandomLengthString(EmbFrame::kMaxPayload + 64);
    para.pData = QByteArray(payload.data(), int(payload.size()));
    para.len = quint16(para.pData.size());
    const bool fits = para.len <= EmbFrame::kMaxPayload;

    DataframePackge &packer = DataframePackge::getInstance();
    QByteArray frame = packer.setPackgePara(para, false);
    FUZZ_CHECK(frame.size() >= EmbFrame::kTemplateLength && frame.size() <= EmbFrame::kFrameCapacity);
    FUZZ_CHECK(quint8(frame.at(0)) == EmbFrame::kRequestHead0 &&
               quint8(frame.at(1)) == EmbFrame::kRequestHead1);
    // A payload the frame cannot hold goes out without data, never cut short.
    FUZZ_CHECK(frame.size() == EmbFrame::kTemplateLength + (fits ? para.len : 0));
    const int lengthField = quint8(frame.at(EmbFrame::kOffsetFrameLength)) |
                            quint8(frame.at(EmbFrame::kOffsetFrameLength + 1)) << 8;
    FUZZ_CHECK(lengthField + EmbFrame::kLengthFieldBias == frame.size());

    frame[0] = char(EmbFrame::kReplyHead0);
    frame[1] = char(EmbFrame::kReplyHead1);
    const auto *raw = reinterpret_cast<const quint8 *>(frame.constData());
    FUZZ_CHECK(DataframePackge::replyChecksumMatches(raw, quint16(frame.size())));
    FUZZ_CHECK(packer.unpackPackageData(raw, quint16(frame.size())));
    UnPackgePara back;
    packer.getUnpackageData(back);
    FUZZ_CHECK(back.reqCmdCode == para.reqCmdCode);
    FUZZ_CHECK(back.reqErrCode == 0);
    FUZZ_CHECK(back.bodyHead.isWrite == para.bodyHead.isWrite);
    FUZZ_CHECK(back.data() == (fits ? para.pData : QByteArray()));

    QByteArray buffer;
    EmbFrameCutter cutter(buffer);
    cutter.setTraceEnabled(false);
    const EmbFrameCutter::Result cut = cutter.getCompletePacket(frame);
    FUZZ_CHECK(cut.status == EmbFrameCutter::Complete && cut.frame == frame);

    // Any shorter piece of the frame is refused or leaves the stored result alone.
    const int cutAt = input.ConsumeIntegralInRange<int>(0, frame.size() - 1);
    unpackAnyBytes(frame.left(cutAt));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // First byte: what to do with the rest. Even: unpack the bytes as a reply frame.
    if (data[0] % 2 == 0) {
        unpackAnyBytes(QByteArray(reinterpret_cast<const char *>(data + 1), int(size - 1)));
        return 0;
    }
    FuzzedDataProvider input(data + 1, size - 1);
    packAndUnpack(input);
    return 0;
}
