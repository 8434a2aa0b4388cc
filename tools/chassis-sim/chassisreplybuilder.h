#pragma once
// Builds the frames the chassis sends: EMB frames with the reply head BB 55.
// The program's packer only makes request heads, hence this small encoder of our own.
#include <QByteArray>
#include <QtGlobal>

class ChassisReplyBuilder
{
public:
    // A frame of type 1 with the request-head flags of the program's requests, bit 5
    // set when it answers a write. Data beyond the largest frame payload is cut off.
    QByteArray build(quint32 cmdCode, bool isWrite, quint16 errCode, const QByteArray &data);

private:
    quint16 m_sequence = 0; // the board's own running count; the program does not read it
};
