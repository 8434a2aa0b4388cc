// The output card's read-back: the controller's handling of the card's answers to the
// output-settings reads (timing, custom-timing flag, interface and pass-through, output
// mode, split mode) and of the other replies of its kind, on any run of replies.
//
// A truncated answer never reads as a value: a field the answer does not wholly hold reads
// 0, whatever lies past the answer's end in the frame buffer (the harness fills it with
// stale bytes); a field it holds gives the little-endian value at the layout's offset,
// within its field's width. Before the first timing answer the other answers change
// nothing. The same replies give the same record every time.
//
// Input: replies, each 6 bytes of head (kind selector, code selector, error code u16,
// data length u16, all little-endian) and then that many data bytes.
#include "fuzz/support/fuzzsupport.h"

#include "datamodel/controldatamodel.h"
#include "datamodel/outputtimingrecord.h"
#include "systemcomm/unpackgepara.h"
#include "systemcontrol/controlleroutset.h"
#include "systemcontrol/shared/commontype.h"
#include "systemcontrol/shared/replykind.h"

#include <QMetaObject>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct Reply
{
    int kind;
    int code;
    quint16 errCode;
    QByteArray data;
};

// The reply codes of the output controller and a few around them.
const int kCodes[] = {12, 19, 20, 21, 27, 11, 18, 24, 25, 26, 0, 10, 13, 22};

QList<Reply> repliesOf(const uint8_t *data, size_t size)
{
    QList<Reply> replies;
    size_t at = 0;
    while (at + 6 <= size && replies.size() < 64) {
        Reply reply;
        // Mostly the controller's own kind; now and then the handshake's or another.
        reply.kind = data[at] < 200 ? 9 : (data[at] < 230 ? 3 : int(data[at] % 16));
        reply.code = kCodes[data[at + 1] % (sizeof kCodes / sizeof kCodes[0])];
        reply.errCode = quint16(data[at + 2] | (data[at + 3] << 8));
        const size_t length = qMin<size_t>(size_t(data[at + 4] | (data[at + 5] << 8)), size - at - 6);
        // A frame carries no more than this; the rest of a longer run is cut off.
        reply.data = QByteArray(reinterpret_cast<const char *>(data + at + 6),
                                int(qMin<size_t>(length, size_t(EmbFrame::kMaxData))));
        at += 6 + length;
        replies.append(reply);
    }
    return replies;
}

// Little-endian value of width bytes at offset, read here on its own; 0 when the answer
// does not hold the whole field.
qint32 le(const QByteArray &data, int offset, int width)
{
    if (offset + width > data.size())
        return 0;
    quint32 value = 0;
    for (int i = 0; i < width; ++i)
        value |= quint32(quint8(data.at(offset + i))) << (8 * i);
    return qint32(value);
}

bool sameRecord(const OutputTimingRecord &a, const OutputTimingRecord &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

ROutputSetDataModel &model()
{
    return ControlDataModel::instance()->rOutputSetDataModel;
}

void deliver(ControllerOutSet &controller, const Reply &reply)
{
    CommonType::ST_CmdType type;
    type.kind = reply.kind;
    type.code = reply.code;
    type.text = QStringLiteral("/dev/ttyFUZZ");
    UnPackgePara para;
    para.reqErrCode = reply.errCode;
    const int length = reply.data.size();
    FUZZ_CHECK(length <= int(para.pData.size()));
    para.len = quint16(length);
    // What an earlier, longer frame left in the buffer: never part of this answer.
    para.pData.fill(0xA5);
    std::memcpy(para.pData.data(), reply.data.constData(), size_t(length));
    FUZZ_CHECK(QMetaObject::invokeMethod(&controller, "onReceiveEMBData", Qt::DirectConnection,
                                         Q_ARG(CommonType::ST_CmdType, type), Q_ARG(UnPackgePara, para)));
}

// Runs the replies on a fresh model and checks each step; returns the final record.
OutputTimingRecord run(ControllerOutSet &controller, const QList<Reply> &replies)
{
    model() = ROutputSetDataModel();
    for (const Reply &reply : replies) {
        const bool hadRecord = !model().timingRecords.isEmpty();
        const OutputTimingRecord before = hadRecord ? *model().timingRecords.first() : OutputTimingRecord();
        deliver(controller, reply);
        const bool hasRecord = !model().timingRecords.isEmpty();
        FUZZ_CHECK(model().timingRecords.size() <= 1);
        FUZZ_CHECK(hasRecord || !hadRecord);
        const OutputTimingRecord after = hasRecord ? *model().timingRecords.first() : OutputTimingRecord();
        const QByteArray &d = reply.data;
        const bool isRead = reply.kind == kindOf(ReplyKind::OutSet) &&
                            (reply.code == 12 || reply.code == 19 || reply.code == 20 || reply.code == 21 ||
                             reply.code == 27);
        if (!isRead || (reply.code != 12 && !hadRecord)) {
            // Nothing of the record changes for anything but a read it can take.
            FUZZ_CHECK(hasRecord == hadRecord);
            if (hadRecord)
                FUZZ_CHECK(sameRecord(before, after));
            continue;
        }
        FUZZ_CHECK(hasRecord);
        OutputTimingRecord expected = before;
        switch (reply.code) {
        case 12:
            expected.timingHead = le(d, 0, 1);
            expected.hTotal = le(d, 1, 2);
            expected.hActive = le(d, 3, 2);
            expected.hSync = le(d, 5, 2);
            expected.hFrontPorch = le(d, 7, 2);
            expected.vTotal = le(d, 9, 2);
            expected.vActive = le(d, 11, 2);
            expected.vSync = le(d, 13, 2);
            expected.vFrontPorch = le(d, 15, 2);
            expected.frameRate100 = le(d, 17, 2);
            expected.hPolarity = le(d, 19, 1);
            expected.vPolarity = le(d, 20, 1);
            expected.timingTail = le(d, 21, 1);
            expected.pixelClock = le(d, 23, 2);
            expected.hBackPorch = expected.hTotal - expected.hSync - expected.hFrontPorch - expected.hActive;
            expected.vBackPorch = expected.vTotal - expected.vSync - expected.vFrontPorch - expected.vActive;
            break;
        case 19:
            expected.customTiming = le(d, 8, 1) != 0 ? 1 : 0;
            break;
        case 20:
            expected.passThrough = le(d, 1, 1);
            expected.interfaceIndex = le(d, 2, 1) == 4 ? 2 : 1;
            break;
        case 21:
            expected.outputMode = le(d, 1, 1);
            break;
        case 27:
            expected.splitMode = le(d, 1, 1);
            break;
        default:
            break;
        }
        FUZZ_CHECK(sameRecord(expected, after));
        // Values in range: one-byte fields 0..255, two-byte ones 0..65535, flags 0/1, the
        // interface HDMI (1) or DP (2).
        for (qint32 byteField : {after.timingHead, after.hPolarity, after.vPolarity, after.timingTail,
                                 after.passThrough, after.outputMode, after.splitMode})
            FUZZ_CHECK(byteField >= 0 && byteField <= 0xff);
        for (qint32 wordField : {after.hTotal, after.hActive, after.hSync, after.hFrontPorch, after.vTotal,
                                 after.vActive, after.vSync, after.vFrontPorch, after.frameRate100,
                                 after.pixelClock})
            FUZZ_CHECK(wordField >= 0 && wordField <= 0xffff);
        FUZZ_CHECK(after.customTiming == 0 || after.customTiming == 1);
        if (reply.code == 20)
            FUZZ_CHECK(after.interfaceIndex == 1 || after.interfaceIndex == 2);
    }
    return model().timingRecords.isEmpty() ? OutputTimingRecord() : *model().timingRecords.first();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialise(argc, argv);
    CommonType::registerMetaTypes();
    qRegisterMetaType<UnPackgePara>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return -1;
    static ControllerOutSet *controller = new ControllerOutSet(LinkMap()); // lives for the process
    const QList<Reply> replies = repliesOf(data, size);
    const OutputTimingRecord first = run(*controller, replies);
    // Decoding is deterministic: the same replies again give the same record.
    const OutputTimingRecord second = run(*controller, replies);
    FUZZ_CHECK(sameRecord(first, second));
    return 0;
}
