#include "hostmetrics/hostmetricsversion.h"

namespace hm {

const char *libraryVersion()
{
    return "1.0.0";
}

} // namespace hm
