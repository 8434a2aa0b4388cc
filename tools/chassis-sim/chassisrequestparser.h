#pragma once
// Cuts the program's EMB requests (head 55 BB) out of the byte stream the chassis
// receives. Tolerates noise: anything that is not a whole, consistent frame with a
// correct checksum is skipped byte by byte until the next head. Event-loop thread only.
#include <QByteArray>
#include <QList>
#include <QtGlobal>

struct ChassisRequest
{
    quint32 cmdCode = 0;
    quint16 errCode = 0;
    bool isWrite = false; // request-head flags bit 5
    QByteArray data;
};

class ChassisRequestParser
{
public:
    // Appends received bytes; returns the requests they complete, in order.
    QList<ChassisRequest> feed(const QByteArray &bytes);
    // Forgets a partly received frame (the board restarted).
    void reset();
    // Bytes skipped as noise since start.
    qint64 discardedBytes() const { return m_discarded; }

private:
    enum class Cut
    {
        NeedMore,
        Frame,
        NotAFrame
    };
    Cut cutFrame(ChassisRequest *request, int *frameLength) const;
    void discard(int count);

    QByteArray m_buffer;
    qint64 m_discarded = 0;
};
