/*
 * Reads the kernel's IPv4 interfaces and default routes afresh at every call, without caching.
 * Addresses and masks are turned into host byte order; the route text goes whole to
 * ParseDefaultRoutes.
 */
#include "platform/linux/LinuxNetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <fstream>
#include <sstream>

#include "platform/linux/ProcNetRoute.h"

namespace {

std::string ReadRoutingTable() {
    std::ifstream file("/proc/net/route");
    std::ostringstream text;
    // If the file cannot be opened, the text stays empty and the caller ends up with no routes.
    text << file.rdbuf();
    return text.str();
}

std::uint32_t HostOrder(const sockaddr* address) {
    return address ? ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr) : 0;
}

}  // namespace

std::vector<InterfaceAddress> LinuxNetworkInterfaces::Addresses() {
    std::vector<InterfaceAddress> addresses;
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0) {
        return addresses;
    }
    for (const ifaddrs* each = interfaces; each; each = each->ifa_next) {
        if (!each->ifa_addr || each->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        // Up by the administrator and with a carrier: an unplugged cable keeps
        // its address but reaches no device.
        const bool up = (each->ifa_flags & IFF_UP) && (each->ifa_flags & IFF_RUNNING);
        addresses.push_back({each->ifa_name, HostOrder(each->ifa_addr),
                             HostOrder(each->ifa_netmask), up,
                             (each->ifa_flags & IFF_LOOPBACK) != 0});
    }
    ::freeifaddrs(interfaces);
    return addresses;
}

std::vector<DefaultRoute> LinuxNetworkInterfaces::DefaultRoutes() {
    return ParseDefaultRoutes(ReadRoutingTable());
}
