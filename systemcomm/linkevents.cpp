#include "systemcomm/linkevents.h"

LinkEvents *LinkEvents::instance()
{
    // The first caller (the control core's hub, before main) creates it; the initialisation
    // of a function-local static is thread-safe.
    static LinkEvents *const events = new LinkEvents;
    return events;
}
