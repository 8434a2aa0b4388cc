#pragma once
// The IPv4 addresses of the running system's interfaces.
#include "hostmetrics/hostsources.h"

#include <vector>

namespace hm {
namespace performance {

// Every IPv4 address with its mask, in the order getifaddrs() lists them; empty when the call
// fails.
std::vector<InterfaceAddress> systemIpv4Addresses();

} // namespace performance
} // namespace hm
