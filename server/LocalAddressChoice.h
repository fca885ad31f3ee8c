#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Which of the machine's IPv4 addresses the server shows, encodes and binds:
// the one a device on the network reaches. The system is read by the
// platform's backend; the choice is made here, from what it read.

// One IPv4 address of a network interface, in the order the system lists them.
struct InterfaceAddress {
    std::string interfaceName;
    std::uint32_t address;  // host byte order
    std::uint32_t netmask;  // host byte order
    bool up;                // administratively up and with a carrier
    bool loopback;
};

// An IPv4 default route of the kernel's main routing table.
struct DefaultRoute {
    std::string interfaceName;
    std::uint32_t gateway;  // host byte order; 0 for a route without one
    std::uint32_t metric;
};

// The usable default routes in the text of /proc/net/route, in the order the
// kernel lists them. Rejecting routes and lines that do not parse are left out.
std::vector<DefaultRoute> ParseDefaultRoutes(std::string_view procNetRoute);

// The address of the interface carrying the default route with the lowest
// metric (the first listed among equals) that is up and has an address;
// there, the address on the gateway's subnet, else the interface's first.
// Without such a route, the first address of an interface that is up and not
// loopback; without one, 127.0.0.1. Dotted-decimal.
std::string ChooseLocalAddress(std::span<const DefaultRoute> routes,
                               std::span<const InterfaceAddress> addresses);

std::string DottedDecimal(std::uint32_t address);
