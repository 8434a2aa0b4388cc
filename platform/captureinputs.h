#pragma once
// The host's video-capture inputs and whether each carries a locked signal, for the
// chassis' input lights. Each capture device node (/dev/video<N>, in number order) is one
// input; a node that is not a capture device, or cannot be asked, is left out. A node
// that cannot be opened (no access) is warned about once per process, by name.
// Any thread; each call opens and closes the nodes it reads.
#include "platform/systemcalls.h"

#include <QString>
#include <QVector>

class CaptureInputs
{
public:
    struct State
    {
        QVector<int> online;  // indices of inputs with a locked signal
        QVector<int> offline; // indices of inputs without
    };

    // devDir: the folder holding the video nodes (tests point it elsewhere).
    static State scan(const QString &devDir = QStringLiteral("/dev"),
                      const SystemCalls &calls = SystemCalls::real());
    // An input whose status reports neither "no power", "no signal" nor "no sync" is online.
    static bool locked(quint32 inputStatus);
};
