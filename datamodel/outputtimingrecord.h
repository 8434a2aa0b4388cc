#pragma once

#include <QtGlobal>

// What was read back from the output card, field by field as the replies arrive.
struct OutputTimingRecord
{
    qint32 cardIndex = 0;
    qint32 timingHead = 0;
    qint32 pixelClock = 0; // 10 kHz units
    qint32 hPolarity = 0;
    qint32 vPolarity = 0;
    qint32 hActive = 0;
    qint32 spare7 = 0;
    qint32 hFrontPorch = 0;
    qint32 hSync = 0;
    qint32 hBackPorch = 0; // derived: total - sync - front porch - active
    qint32 spare11 = 0;
    qint32 vActive = 0;
    qint32 spare13 = 0;
    qint32 vFrontPorch = 0;
    qint32 vSync = 0;
    qint32 vBackPorch = 0; // derived
    qint32 spare17 = 0;
    qint32 passThrough = 0;
    qint32 spare19 = 0;
    qint32 customTiming = 0;   // 0 or 1
    qint32 interfaceIndex = 0; // 1 HDMI, 2 DP
    qint32 hTotal = 0;
    qint32 vTotal = 0;
    qint32 frameRate100 = 0;
    qint32 timingTail = 0;
    qint32 outputMode = 0;
    qint32 splitMode = 0;
};
