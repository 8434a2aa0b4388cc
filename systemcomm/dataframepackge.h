#pragma once
// Packer and unpacker of EMB frames, one for the whole process.
//
// Threads: any thread that runs a controller operation packs; packing (template,
// frame buffer, sequence counter) is serialised by m_packMutex, held across a whole
// setPackgePara so frames never interleave. The decoder thread unpacks; the stored
// unpack result has its own m_unpackMutex, which its accessors take too, so an
// unpack never waits for a pack and readers never see half a result.
#include "systemcomm/embframelayout.h"
#include "systemcomm/packgepara.h"
#include "systemcomm/unpackgepara.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <array>
#include <atomic>
#include <mutex>

class DataframePackge : public QObject
{
    Q_OBJECT

public:
    static DataframePackge &getInstance();

    // Packs one request frame; rawBody means pData already carries the command
    // code, error code and data length and is placed from byte 22 on.
    QByteArray setPackgePara(PackgePara para, bool rawBody);

    // Parses one complete reply frame into the stored result. False when the bytes
    // are not an EMB reply or its data (and the checksum after them) do not fit the
    // frame, or the data do not fit the data area. The checksum is not verified here.
    bool unpackPackageData(const quint8 *data, quint16 length);
    // The checksum after the data of a reply with a command body equals the low 16 bits
    // of the sum of every byte before it. False too when the frame cannot hold it.
    static bool replyChecksumMatches(const quint8 *data, quint16 length);
    void getUnpackageData(UnPackgePara &para);
    quint32 getUnpackCmdCode();
    quint16 getUnpackErrCode();
    // Copies the stored data (len bytes) to dest; returns len, or 0 for a null dest.
    quint16 getUnpackData(quint8 *dest);

    // Number given to the most recently packed frame (0xFFFFFFFF before the first
    // frame and right after the counter wrapped).
    quint32 getSeqNumber();

    // The packing steps, usable one by one; setPackgePara runs them in order.
    void initPackageBase(bool withRequestHead, bool withCmdHeader);
    void startPackagePack();
    bool setPackageFrameRequestHead(const PackgePara &para);
    bool setPackageVersion(quint32 version);
    bool setPackagePriority(quint32 priority);
    bool setPackageCmdCode(quint32 cmdCode);
    void addUserData(const quint8 *data, quint16 len, bool rawBody);
    void setPackageFrameLength();
    void setPackageFrameChecksum();
    void finishPackagePack();
    // Copies the frame to dest (which must hold EmbFrame::kFrameCapacity bytes) and
    // stores its length in *len. Does nothing when dest is null.
    void getPackageData(quint8 *dest, quint16 *len);

    // Value of a string of binary digits, most significant first.
    static quint32 binToDec(const QString &bits);
    // The frame records' meta-types (FrameMetaTypes::registerAll).
    static void registerCustomType();

private:
    DataframePackge();
    Q_DISABLE_COPY(DataframePackge)

    // Recursive so that the exported steps lock on their own and still run inside
    // the lock that setPackgePara holds for the whole frame.
    std::recursive_mutex m_packMutex;
    std::mutex m_unpackMutex;

    // Read by the unpacking side too, hence atomic.
    std::atomic<bool> m_withRequestHead{false};
    std::atomic<bool> m_withCmdHeader{false};

    // Guarded by m_packMutex.
    quint32 m_sequence = 0;
    std::array<quint8, EmbFrame::kFrameCapacity> m_template{};
    int m_templateLength = 0;
    std::array<quint8, EmbFrame::kFrameCapacity> m_frame{};
    int m_frameLength = 0;

    // Guarded by m_unpackMutex.
    UnPackgePara m_unpacked;
};
