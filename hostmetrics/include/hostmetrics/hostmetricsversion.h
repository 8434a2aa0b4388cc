#pragma once

#include "hostmetrics/hostmetrics_export.h"

namespace hm {

// Version of the hostmetrics library the program runs against, "major.minor.patch".
HOSTMETRICS_EXPORT const char *libraryVersion();

} // namespace hm
