/*
 * Registers UnPackgePara and FrameBodyHead twice each, under the plain name and the reference
 * spelling, for queued signals.
 */
#include "systemcomm/framemetatypes.h"

#include "systemcomm/framebodyhead.h"
#include "systemcomm/unpackgepara.h"

#include <QMetaType>

void FrameMetaTypes::registerAll()
{
    qRegisterMetaType<UnPackgePara>("UnPackgePara");
    qRegisterMetaType<UnPackgePara>("UnPackgePara&");
    qRegisterMetaType<FrameBodyHead>("FrameBodyHead");
    qRegisterMetaType<FrameBodyHead>("FrameBodyHead&");
}
