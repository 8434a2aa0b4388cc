#pragma once
// The output card's settings as the simulated chassis keeps them: the video timing, the
// output mode, interface and pass-through, the split mode and the one-byte custom-timing
// area, with the answers to their reads and writes. A factory reset restores the
// power-up values (1920x1080 at 60 Hz, 4K mode, HDMI, no pass-through, split 2x2,
// preset timing). Event-loop thread only.
#include "chassisrequestparser.h"

#include <QByteArray>

class OutputCard
{
public:
    // Transfers to this area carry the custom-timing byte instead of a firmware image.
    static constexpr quint32 SettingsArea = 0x1000;

    // writeError: the error code every settings write is answered with (0: accepted).
    // misstoredSplit: what an accepted split-mode write stores instead of its value; -1:
    // the value written.
    explicit OutputCard(quint16 writeError = 0, int misstoredSplit = -1);

    struct Answer
    {
        bool handled = false; // the request is one of the card's settings
        quint16 errCode = 0;
        QByteArray data;
    };
    // Reads and writes of timing, output mode, interface, split mode, factory reset and
    // the settings area read.
    Answer answer(const ChassisRequest &request);

    // A transfer set-up to the settings area opens it; the next block write stores the
    // custom-timing byte. Returns false for transfers meant for other targets, which also
    // close an open area transfer: the card serves one transfer at a time.
    bool startAreaTransfer(const QByteArray &setUp);
    bool areaTransferOpen() const { return m_areaOpen; }
    // The block of an open settings-area transfer (4-byte offset, then the byte); the
    // answer's data repeats the offset.
    Answer writeArea(const QByteArray &block);
    // The board was reset: an open area transfer is lost; the settings are kept.
    void abandonAreaTransfer() { m_areaOpen = false; }

    void factoryReset();

    QByteArray timingBlock() const { return m_timing; }
    quint8 outputMode() const { return m_outputMode; }
    quint8 passThrough() const { return m_passThrough; }
    quint8 interfaceCode() const { return m_interfaceCode; }
    quint8 splitMode() const { return m_splitMode; }
    quint8 customTiming() const { return m_customTiming; }

private:
    quint16 m_writeError;
    int m_misstoredSplit;
    QByteArray m_timing;
    quint8 m_outputMode = 0;
    quint8 m_passThrough = 0;
    quint8 m_interfaceCode = 0;
    quint8 m_splitMode = 0;
    quint8 m_customTiming = 0;
    bool m_areaOpen = false;
};
