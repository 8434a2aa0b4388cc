#pragma once
// The one way controllers build a request frame.
#include <QByteArray>
#include <QtGlobal>

// Packs a request with the command code and payload through the process-wide packer
// (version 0, priority 0, frame type 1, default head with isWrite set as given).
// A payload that does not fit a frame is refused by the packer and the frame goes out
// without data.
QByteArray buildEmbFrame(bool isWrite, quint32 cmdCode, const QByteArray &payload);
