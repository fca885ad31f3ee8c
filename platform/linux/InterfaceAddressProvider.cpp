#include "platform/linux/InterfaceAddressProvider.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

std::string InterfaceAddressProvider::LocalAddress() {
    std::string address = "127.0.0.1";
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0) {
        return address;
    }
    for (const ifaddrs* each = interfaces; each; each = each->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test precedes the family.
        if (each->ifa_addr && each->ifa_addr->sa_family == AF_INET && (each->ifa_flags & IFF_UP) &&
            !(each->ifa_flags & IFF_LOOPBACK)) {
            char text[INET_ADDRSTRLEN] = {};
            const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(each->ifa_addr);
            if (::inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text)) {
                address = text;
                break;
            }
        }
    }
    ::freeifaddrs(interfaces);
    return address;
}
