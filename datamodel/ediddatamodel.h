#pragma once

#include <QObject>

// What the output settings page wants written to the output card: the timing, the output
// mode, interface, pass-through and split mode. The page fills the instance held by
// ControlDataModel (GUI thread); the output controller reads a copy when it writes.
// Every field starts at 255 ("never set") except splitMode, which starts at 0.
class EdidDataModel : public QObject
{
    Q_OBJECT
public:
    explicit EdidDataModel(QObject *parent = nullptr);
    EdidDataModel(const EdidDataModel &other);
    EdidDataModel &operator=(const EdidDataModel &other);

    qint32 timingHead = 255;  // not sent
    qint32 pixelClock = 255;  // 10 kHz units
    qint32 hPolarity = 255;   // 1 positive, 0 negative
    qint32 vPolarity = 255;   // 1 positive, 0 negative
    qint32 hActive = 255;     // pixels
    qint32 spare6 = 255;      // never sent
    qint32 hFrontPorch = 255; // pixels
    qint32 hSync = 255;       // pixels
    qint32 hBackPorch = 255;  // pixels; not sent
    qint32 spare10 = 255;
    qint32 vActive = 255; // lines
    qint32 spare12 = 255;
    qint32 vFrontPorch = 255; // lines
    qint32 vSync = 255;       // lines
    qint32 vBackPorch = 255;  // lines; not sent
    qint32 spare16 = 255;
    qint32 passThrough = 255; // 1 on, 0 off
    qint32 spare18 = 255;
    qint32 customTiming = 255;  // 0 preset, 1 custom, 2 pass-through (sent as 0 or 1)
    qint32 interfaceCode = 255; // 2 HDMI, 4 DP
    qint32 cardNumber = 255;    // not sent
    qint32 hTotal = 255;
    qint32 vTotal = 255;
    qint32 frameRate100 = 255; // hundredths of a hertz
    qint32 timingTail = 255;   // sent at timing-block byte 21
    qint32 outputMode = 255;   // 0 2K mode, 2 4K mode
    qint32 splitMode = 0;      // 0 2x2, 1 1x4, 2 4x1, 3 1x2, 4 2x1, 5 1x3, 6 3x1

private:
    void copyFields(const EdidDataModel &other);
};
