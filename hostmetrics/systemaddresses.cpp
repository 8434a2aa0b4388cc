#include "systemaddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace hm {
namespace performance {

namespace {

std::string dotted(const sockaddr *address)
{
    if (!address || address->sa_family != AF_INET) {
        return "0.0.0.0";
    }
    char text[INET_ADDRSTRLEN] = {};
    const in_addr &ip = reinterpret_cast<const sockaddr_in *>(address)->sin_addr;
    return inet_ntop(AF_INET, &ip, text, sizeof text) ? std::string(text) : std::string("0.0.0.0");
}

} // namespace

std::vector<InterfaceAddress> systemIpv4Addresses()
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) {
        return {};
    }
    std::vector<InterfaceAddress> addresses;
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name) {
            continue;
        }
        addresses.push_back({entry->ifa_name, dotted(entry->ifa_addr), dotted(entry->ifa_netmask)});
    }
    freeifaddrs(list);
    return addresses;
}

} // namespace performance
} // namespace hm
