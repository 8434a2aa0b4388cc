#pragma once
// The VK4800 output unit as the program sees it in normal mode: what it answers to the
// handshake, the version queries and the self-check sub-queries, and the device log
// lines it sends by itself. The output settings are OutputCard's.
#include "chassisreplybuilder.h"
#include "chassisrequestparser.h"

#include <QByteArray>
#include <QList>

class InstalledFirmware;
struct SimOptions;

class OutputUnit
{
public:
    // The version answers report what `firmware` holds at the time.
    OutputUnit(const SimOptions &options, const InstalledFirmware &firmware);

    struct Answer
    {
        QByteArray frame;
        bool handshake = false; // an answer to command 0
    };
    // The unit's answer to one request. False when the unit does not answer it:
    // commands it does not know, selectors and sub-codes it does not know or is told to
    // leave unanswered, the handshake when told to stay silent.
    bool answer(const ChassisRequest &request, Answer *answer);

    // A plain answer to a request, with the request's command code and write flag.
    QByteArray reply(const ChassisRequest &request, quint16 errCode, const QByteArray &data);

    // The log lines of a boot into the firmware, as frames.
    QList<QByteArray> bootLogFrames();
    QByteArray logLineFrame(const QByteArray &text);

private:
    QByteArray handshakeData(const ChassisRequest &request) const;
    QByteArray versionData(quint8 selector, const QByteArray &version, const QByteArray &date) const;
    // The answer data of a self-check sub-query; false for a sub-code the unit does not know.
    bool selfCheckData(quint8 subCode, QByteArray *data) const;

    const SimOptions &m_options;
    const InstalledFirmware &m_firmware;
    ChassisReplyBuilder m_builder;
};
