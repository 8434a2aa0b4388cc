#pragma once
// The board's side of a firmware transfer over the normal link: a start request opens a
// transfer for one part (target, index) with its length, numbered blocks fill it in
// order, and a complete image is kept until the next boot into the firmware installs
// it. Checks and bookkeeping only; answering, faults and files are the caller's.
// Event-loop thread only.
#include <QByteArray>
#include <QList>
#include <QtGlobal>

class ImageReceiver
{
public:
    // Error codes of the answers to start and block requests.
    enum Status : quint16
    {
        Accepted = 0,
        NoTransfer = 2, // a block while no transfer is open
        OutOfOrder = 3, // a block whose number is not the next one expected
        Overrun = 4,    // a block that would pass the announced length
        Malformed = 5   // a payload that does not fit its layout or limits
    };

    // Largest image a start may announce; the board holds an image whole.
    static constexpr quint32 kMaxImageLength = 256u << 20;
    // A block payload: the u32 block number, then up to kMaxBlockData image bytes.
    static constexpr int kBlockNumberLength = 4;
    static constexpr int kMaxBlockData = 2048;

    struct Image
    {
        quint32 target = 0;
        quint16 index = 0;
        QByteArray bytes;
    };

    struct BlockResult
    {
        quint16 status = Accepted;
        bool completed = false; // this block completed the image ...
        Image image;            // ... which is this one
    };

    // A start request: opens a transfer, abandoning one in progress. A malformed start
    // changes nothing.
    quint16 start(const QByteArray &payload);
    // A block request. Anything but Accepted changes nothing.
    BlockResult receiveBlock(const QByteArray &payload);
    // The block number at the front of a block payload; false when it is too short.
    static bool blockNumber(const QByteArray &payload, quint32 *number);

    bool transferOpen() const { return m_open; }
    const Image &transfer() const { return m_current; }
    quint32 announcedLength() const { return m_length; }
    // Hands over the images completed since the last call, in the order they completed;
    // a later image for the same part has replaced the earlier one.
    QList<Image> takeCompleted();
    // The board was reset: a transfer in progress is lost; completed images are kept.
    void abandonTransfer();

private:
    bool m_open = false;
    Image m_current; // part of the open transfer and the bytes received so far
    quint32 m_length = 0;
    quint32 m_nextBlock = 0;
    QList<Image> m_completed;
};
