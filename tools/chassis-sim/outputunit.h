#pragma once
// The VK4800 output unit as the program sees it in normal mode: what it answers to
// each EMB request, and the device log lines it sends by itself.
#include "chassisreplybuilder.h"
#include "chassisrequestparser.h"

#include <QByteArray>
#include <QList>

struct SimOptions;

class OutputUnit
{
public:
    explicit OutputUnit(const SimOptions &options);

    struct Answer
    {
        QByteArray frame;
        bool handshake = false; // an answer to command 0
    };
    // The unit's answer to one request. False when the unit does not answer it:
    // commands it does not know, version selectors it has no part for, the handshake
    // when told to stay silent.
    bool answer(const ChassisRequest &request, Answer *answer);

    // The log lines of a boot into the firmware, as frames.
    QList<QByteArray> bootLogFrames();
    QByteArray logLineFrame(const QByteArray &text);

private:
    QByteArray handshakeData(const ChassisRequest &request) const;
    QByteArray versionData(quint8 selector, const QByteArray &version, const QByteArray &date) const;

    const SimOptions &m_options;
    ChassisReplyBuilder m_builder;
};
