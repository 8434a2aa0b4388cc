/*
 * Builds request frames in a fixed buffer from a template and parses reply frames into a stored
 * record that readers copy from. Packing copies the template, fills version, priority, frame type,
 * sequence number, request head, command code and data, and then writes the length and checksum.
 * setPackgePara runs these steps under m_packMutex. Unpacking checks the head and lengths and then
 * copies command code, error code and data into m_unpacked under m_unpackMutex. A caller driving
 * the steps by hand starts with startPackagePack and ends with finishPackagePack, since length and
 * checksum depend on everything written before.
 */
#include "systemcomm/dataframepackge.h"

#include "systemcomm/framemetatypes.h"

#include <QtDebug>
#include <algorithm>
#include <cstring>

using namespace EmbFrame;

namespace {

// Writes the low count bytes of value, least significant first; value 0x0102 with count 2 gives
// bytes 02 01.
void putLe(quint8 *dest, quint64 value, int count)
{
    for (int i = 0; i < count; ++i) {
        dest[i] = quint8(value >> (8 * i));
    }
}

// Reads count bytes least significant first; bytes 34 12 give 0x1234.
quint32 getLe(const quint8 *src, int count)
{
    quint32 value = 0;
    for (int i = 0; i < count; ++i) {
        value |= quint32(src[i]) << (8 * i);
    }
    return value;
}

} // namespace

// A function-local static is initialised once even when the first calls race on several threads.
DataframePackge &DataframePackge::getInstance()
{
    // Never destroyed: controllers on other threads may still pack during shutdown.
    static DataframePackge *const instance = new DataframePackge;
    return *instance;
}

DataframePackge::DataframePackge()
{
    // Both head parts are in the template, so every frame from setPackgePara has room for the
    // request head, command code and data.
    initPackageBase(true, true);
    registerCustomType();
}

QByteArray DataframePackge::setPackgePara(PackgePara para, bool rawBody)
{
    // Held for the whole frame, so the sequence number and the buffer contents belong to the same
    // request.
    std::lock_guard<std::recursive_mutex> lock(m_packMutex);
    startPackagePack();
    setPackageVersion(para.version);
    setPackagePriority(para.priority);
    m_frame[kOffsetFrameType] = para.frameType;

    // The frame takes the number before the increment: the first frame gets 0 and the counter
    // becomes 1, which is why getSeqNumber subtracts one.
    putLe(m_frame.data() + kOffsetSequence, m_sequence, kSequenceLength);
    ++m_sequence;
    if (m_sequence >= kSequenceWrap) {
        m_sequence = 0;
    }

    setPackageFrameRequestHead(para);
    // In a raw body the command code arrives inside pData at kOffsetCmdCode, so nothing is written
    // here.
    if (!rawBody) {
        setPackageCmdCode(para.reqCmdCode);
    }
    // When refused, the data length field keeps the template's zero.
    if (para.len > para.pData.size()) {
        // Copying len bytes would read past the payload; send the frame without data.
        qWarning("payload length %u exceeds the %d bytes given; frame 0x%08X goes out without data",
                 unsigned(para.len), int(para.pData.size()), unsigned(para.reqCmdCode));
    } else {
        addUserData(reinterpret_cast<const quint8 *>(para.pData.constData()), para.len, rawBody);
    }
    // Runs last because the length field and checksum cover every byte set above.
    finishPackagePack();

    // Sized from m_frameLength while the lock is still held, so getPackageData fills exactly this
    // many bytes.
    QByteArray frame(m_frameLength, Qt::Uninitialized);
    quint16 length = 0;
    getPackageData(reinterpret_cast<quint8 *>(frame.data()), &length);
    return frame;
}

bool DataframePackge::unpackPackageData(const quint8 *data, quint16 length)
{
    if (!data || length < kMinFrameLength || data[kOffsetHead0] != kReplyHead0 ||
        data[kOffsetHead1] != kReplyHead1) {
        return false;
    }
    // Frames of another type, or too short for a body, count as replies but leave m_unpacked
    // untouched, so the getters still return the previous result.
    if (data[kOffsetFrameType] != kFrameTypeBody || !m_withCmdHeader || length < kMinBodyFrameLength) {
        return true;
    }
    // A data length of 4 needs kOffsetData + 4 + kChecksumLength bytes in the frame.
    const quint16 len = quint16(getLe(data + kOffsetDataLength, kDataLengthLength));
    // The data end before the two checksum bytes.
    if (kOffsetData + int(len) + kChecksumLength > int(length)) {
        qWarning("reply refused: data length %u needs %d bytes but the frame holds %u", unsigned(len),
                 kOffsetData + int(len) + kChecksumLength, unsigned(length));
        return false;
    }
    // Bounds the copy into m_unpacked.pData below.
    if (len > kMaxData) {
        qWarning("reply refused: data length %u exceeds the %d-byte data area", unsigned(len), kMaxData);
        return false;
    }

    // Taken only after validation, so a refused frame never changes the stored result.
    std::lock_guard<std::mutex> lock(m_unpackMutex);
    m_unpacked.bodyHead.isWrite = (data[kOffsetRequestHead] & kFlagWrite) != 0;
    m_unpacked.reqCmdCode = getLe(data + kOffsetCmdCode, kCmdCodeLength);
    m_unpacked.reqErrCode = quint16(getLe(data + kOffsetErrCode, kErrCodeLength));
    m_unpacked.len = len;
    // Clears bytes left over from a longer earlier reply.
    m_unpacked.pData.fill(0);
    std::memcpy(m_unpacked.pData.data(), data + kOffsetData, len);
    return true;
}

bool DataframePackge::replyChecksumMatches(const quint8 *data, quint16 length)
{
    // Static and lock-free: it reads only the given bytes, so it can run before unpacking.
    if (!data || length < kMinBodyFrameLength + kChecksumLength)
        return false;
    const int len = int(getLe(data + kOffsetDataLength, kDataLengthLength));
    const int end = kOffsetData + len;
    if (end + kChecksumLength > int(length))
        return false;
    quint32 sum = 0;
    // Same sum as setPackageFrameChecksum; a total of 0x10203 is compared as 0x0203.
    for (int i = 0; i < end; ++i)
        sum += data[i];
    return quint16(sum) == quint16(getLe(data + end, kChecksumLength));
}

void DataframePackge::getUnpackageData(UnPackgePara &para)
{
    std::lock_guard<std::mutex> lock(m_unpackMutex);
    para.bodyHead = m_unpacked.bodyHead;
    para.reqCmdCode = m_unpacked.reqCmdCode;
    para.reqErrCode = m_unpacked.reqErrCode;
    const quint16 len = m_unpacked.len;
    // len is at most kMaxData, because unpackPackageData refused anything larger.
    std::memcpy(para.pData.data(), m_unpacked.pData.data(), len);
    // Keep the record's promise that everything past len is zero, even when reused.
    std::fill(para.pData.begin() + len, para.pData.end(), quint8(0));
    para.len = len;
}

quint32 DataframePackge::getUnpackCmdCode()
{
    std::lock_guard<std::mutex> lock(m_unpackMutex);
    return m_unpacked.reqCmdCode;
}

quint16 DataframePackge::getUnpackErrCode()
{
    std::lock_guard<std::mutex> lock(m_unpackMutex);
    return m_unpacked.reqErrCode;
}

quint16 DataframePackge::getUnpackData(quint8 *dest)
{
    if (!dest) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(m_unpackMutex);
    // dest needs room for up to kMaxData bytes.
    std::memcpy(dest, m_unpacked.pData.data(), m_unpacked.len);
    return m_unpacked.len;
}

quint32 DataframePackge::getSeqNumber()
{
    std::lock_guard<std::recursive_mutex> lock(m_packMutex);
    // After the counter wraps to 0, this returns 0xFFFFFFFF until the next frame is packed.
    return m_sequence - 1u;
}

void DataframePackge::initPackageBase(bool withRequestHead, bool withCmdHeader)
{
    std::lock_guard<std::recursive_mutex> lock(m_packMutex);
    // Rebuilt from scratch each time, so calling it again never stacks a second header.
    m_template.fill(0);
    std::memcpy(m_template.data(), kBaseHeaderTemplate, kBaseHeaderLength);
    m_templateLength = kBaseHeaderLength;
    if (withRequestHead) {
        std::memcpy(m_template.data() + m_templateLength, kRequestHeadTemplate, kRequestHeadLength);
        m_templateLength += kRequestHeadLength;
    }
    if (withCmdHeader) {
        // The command header bytes stay zero, so an empty frame has command code 0 and data length
        // 0.
        m_templateLength += kCmdHeaderLength; // zeros
    }
    m_templateLength += kChecksumLength;
    m_withRequestHead = withRequestHead;
    m_withCmdHeader = withCmdHeader;
    // Leave a well-formed empty frame so the steps can be run in any order.
    startPackagePack();
}

void DataframePackge::startPackagePack()
{
    std::lock_guard<std::recursive_mutex> lock(m_packMutex);
    m_frame.fill(0);
    // Resets both the contents and the length, so leftovers of the previous frame never reach the
    // next one.
    std::memcpy(m_frame.data(), m_template.data(), size_t(m_templateLength));
    m_frameLength = m_templateLength;
}

bool DataframePackge::setPackageFrameRequestHead(const PackgePara &para)
{
    std::lock_guard<std::recursive_mutex> lock(m_packMutex);
    if (!m_withRequestHead) {
        return true; // the template has no room for it
    }
    const FrameBodyHead &head = para.bodyHead;
    // The mask keeps the head type out of the flag bits set below.
    quint8 flags = head.headType & kHeadTypeMask;
    if (head.flagA) {
        flags |= kFlagA;
    }
    if (head.flagB) {
        flags |= kFlagB;
    }
    if (head.isWrite) {
        flags |= kFlagWrite;
    }
    if (head.flagC) {
        flags |= kFlagC;
    }
    m_frame[kOffsetRequestHead] = flags;
    putLe(m_frame.data() + kOffsetHeadWord, head.headWord, kHeadWordLength);
    putLe(m_frame.data() + kOffsetHeadExtra, head.headExtra, kHeadExtraLength);
    return true;
}

bool DataframePackge::setPackageVersion(quint32 version)
{
    std::lock_guard<std::recursive_mutex> lock(m_packMutex);
    // Only the low byte is kept.
    m_frame[kOffsetVersion] = quint8(version);
    return true;
}

bool DataframePackge::setPackagePriority(quint32 priority)
{
    std::lock_guard<std::recursive_mutex> lock(m_packMutex);
    m_frame[kOffsetPriority] = quint8(priority);
    return true;
}

bool DataframePackge::setPackageCmdCode(quint32 cmdCode)
{
    std::lock_guard<std::recursive_mutex> lock(m_packMutex);
    if (m_withCmdHeader) {
        putLe(m_frame.data() + kOffsetCmdCode, cmdCode, kCmdCodeLength);
    }
    return true;
}

void DataframePackge::addUserData(const quint8 *data, quint16 len, bool rawBody)
{
    std::lock_guard<std::recursive_mutex> lock(m_packMutex);
    // The offsets below assume both head parts are in the template.
    if (!m_withRequestHead || !m_withCmdHeader) {
        return;
    }
    if (!data) {
        qCritical("========== user data is nullptr");
        return;
    }
    const int start = rawBody ? kOffsetCmdCode : kOffsetData;
    // The second bound only matters when the steps are driven by hand out of order;
    // either way nothing is written past the frame buffer.
    if (kFrameCapacity - m_frameLength < int(len) || start + int(len) + kChecksumLength > kFrameCapacity) {
        qCritical("========== data buffer out of range, len = %u", unsigned(len));
        return;
    }
    std::memcpy(m_frame.data() + start, data, len);
    if (rawBody) {
        // Raw data replace the whole command header. When len equals kCmdHeaderLength, the length
        // stays the template's.
        m_frameLength = m_templateLength - kCmdHeaderLength + len;
    } else {
        putLe(m_frame.data() + kOffsetDataLength, len, kDataLengthLength);
        m_frameLength += len;
    }
}

void DataframePackge::setPackageFrameLength()
{
    std::lock_guard<std::recursive_mutex> lock(m_packMutex);
    // Stored as the length minus kLengthFieldBias; the reply cutter adds the bias back.
    putLe(m_frame.data() + kOffsetFrameLength, quint32(m_frameLength - kLengthFieldBias), kFrameLengthLength);
}

void DataframePackge::setPackageFrameChecksum()
{
    std::lock_guard<std::recursive_mutex> lock(m_packMutex);
    // The sum covers every byte before the checksum slot; putLe keeps only its low kChecksumLength
    // bytes.
    const int end = m_frameLength - kChecksumLength;
    quint32 sum = 0;
    for (int i = 0; i < end; ++i) {
        sum += m_frame[i];
    }
    putLe(m_frame.data() + end, sum, kChecksumLength);
}

void DataframePackge::finishPackagePack()
{
    std::lock_guard<std::recursive_mutex> lock(m_packMutex);
    setPackageFrameLength();
    setPackageFrameChecksum();
}

void DataframePackge::getPackageData(quint8 *dest, quint16 *len)
{
    if (!dest) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_packMutex);
    std::memcpy(dest, m_frame.data(), size_t(m_frameLength));
    if (len) {
        *len = quint16(m_frameLength);
    }
}

quint32 DataframePackge::binToDec(const QString &bits)
{
    // Horner's rule; unsigned arithmetic keeps over-long strings well defined (mod 2^32).
    quint32 value = 0;
    for (const QChar c : bits) {
        // For example, "101" goes 0, 1, 2, 5.
        value = value * 2u + quint32(int(c.unicode()) - int('0'));
    }
    return value;
}

void DataframePackge::registerCustomType()
{
    FrameMetaTypes::registerAll();
}
