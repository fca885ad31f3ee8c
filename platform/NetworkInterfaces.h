#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One IPv4 address of a network interface, in the order the system lists them.
struct InterfaceAddress {
    std::string interfaceName;
    std::uint32_t address;  // host byte order
    std::uint32_t netmask;  // host byte order
    bool up;                // administratively up and with a carrier
    bool loopback;
};

// An IPv4 default route of the system's main routing table.
struct DefaultRoute {
    std::string interfaceName;
    std::uint32_t gateway;  // host byte order; 0 for a route without one
    std::uint32_t metric;
};

// The machine's IPv4 interfaces and default routes, as they are at each
// call. A backend only reads: it sends nothing and resolves no names, so it
// never waits on the network.
class NetworkInterfaces {
public:
    virtual ~NetworkInterfaces() = default;
    virtual std::vector<InterfaceAddress> Addresses() = 0;
    virtual std::vector<DefaultRoute> DefaultRoutes() = 0;
};
