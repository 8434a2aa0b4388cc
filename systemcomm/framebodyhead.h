#pragma once
// Request-head fields of an EMB frame (bytes 10..21).
#include <QMetaType>
#include <QtGlobal>

struct FrameBodyHead
{
    bool flagA = false;    // flags bit 7
    bool flagB = true;     // flags bit 6
    bool isWrite = false;  // flags bit 5: a write (set) command, or a reply to one
    bool flagC = false;    // flags bit 4
    quint8 headType = 1;   // low four bits go to flags bits 3..0
    quint16 headWord = 0;  // bytes 12..13
    quint64 headExtra = 0; // bytes 14..21
};

Q_DECLARE_METATYPE(FrameBodyHead)
