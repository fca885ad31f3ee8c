/*
 * Picks the IPv4 address to show from routes and addresses already read, trying default routes
 * first, then any usable address, then loopback.
 */
#include "server/LocalAddressChoice.h"

#include <algorithm>

namespace {

bool Usable(const InterfaceAddress& address) {
    return address.up && !address.loopback;
}

}  // namespace

std::string ChooseLocalAddress(std::span<const DefaultRoute> routes,
                               std::span<const InterfaceAddress> addresses) {
    std::vector<DefaultRoute> byMetric(routes.begin(), routes.end());
    // Stable, so routes of equal metric keep their listed order.
    std::stable_sort(
        byMetric.begin(), byMetric.end(),
        [](const DefaultRoute& a, const DefaultRoute& b) { return a.metric < b.metric; });
    for (const DefaultRoute& route : byMetric) {
        const InterfaceAddress* chosen = nullptr;
        for (const InterfaceAddress& address : addresses) {
            if (address.interfaceName != route.interfaceName || !Usable(address)) {
                continue;
            }
            const bool onGatewaySubnet =
                route.gateway != 0 &&
                (address.address & address.netmask) == (route.gateway & address.netmask);
            if (onGatewaySubnet) {
                chosen = &address;
                break;
            }
            // Keeps the interface's first usable address as a fallback while the search for a
            // subnet match goes on.
            if (!chosen) {
                chosen = &address;
            }
        }
        if (chosen) {
            return DottedDecimal(chosen->address);
        }
    }
    for (const InterfaceAddress& address : addresses) {
        if (Usable(address)) {
            return DottedDecimal(address.address);
        }
    }
    return "127.0.0.1";
}

// The highest byte comes first: 0xC0A80114 gives 192.168.1.20.
std::string DottedDecimal(std::uint32_t address) {
    return std::to_string(address >> 24) + '.' + std::to_string((address >> 16) & 0xFFu) + '.' +
           std::to_string((address >> 8) & 0xFFu) + '.' + std::to_string(address & 0xFFu);
}

std::string ChooseLocalAddress(NetworkInterfaces& network) {
    return ChooseLocalAddress(network.DefaultRoutes(), network.Addresses());
}
