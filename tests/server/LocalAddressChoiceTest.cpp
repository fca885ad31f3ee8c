/*
 * Checks which of the machine's IPv4 addresses is chosen as the one devices should connect to,
 * from plain lists of default routes and interface addresses, so no real network is touched. The
 * table runs from the normal choice by route, through routes that lead nowhere, to the fallbacks
 * without a route. Addresses are 32-bit numbers with the first byte highest, and DottedDecimal
 * turns them back into text.
 */
#include "server/LocalAddressChoice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts the first part in the top byte: Ip(192, 168, 77, 5) is 0xC0A84D05. Parts must be at most
// 255, or their bits run into the part before.
constexpr std::uint32_t Ip(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}
constexpr std::uint32_t kSlash24 = 0xFFFFFF00u;
constexpr std::uint32_t kSlash8 = 0xFF000000u;

// The two flags at the end are "up" and "loopback", in that order; Down and kLoopback rely on the
// same order.
InterfaceAddress Up(std::string name, std::uint32_t address, std::uint32_t netmask = kSlash24) {
    return {std::move(name), address, netmask, true, false};
}
InterfaceAddress Down(std::string name, std::uint32_t address) {
    return {std::move(name), address, kSlash24, false, false};
}
const InterfaceAddress kLoopback{"lo", Ip(127, 0, 0, 1), kSlash8, true, true};

struct ChoiceCase {
    const char* what;
    std::vector<DefaultRoute> routes;
    std::vector<InterfaceAddress> addresses;
    const char* expected;
};

TEST(ChooseLocalAddress, TakesTheAddressDevicesReach) {
    const std::uint32_t lanGateway = Ip(192, 168, 77, 1);
    const std::vector<ChoiceCase> cases = {
        {"the default route's interface, though another is listed first",
         {{"eth0", lanGateway, 100}},
         {kLoopback, Up("br-55", Ip(10, 55, 0, 2)), Up("eth0", Ip(192, 168, 77, 5))},
         "192.168.77.5"},
        {"the lowest metric, whatever the order",
         {{"wlan0", lanGateway, 600}, {"eth0", lanGateway, 100}},
         {Up("wlan0", Ip(192, 168, 77, 9)), Up("eth0", Ip(192, 168, 77, 5))},
         "192.168.77.5"},
        {"the first listed among equal metrics",
         {{"wlan0", lanGateway, 100}, {"eth0", lanGateway, 100}},
         {Up("eth0", Ip(192, 168, 77, 5)), Up("wlan0", Ip(192, 168, 77, 9))},
         "192.168.77.9"},
        {"on the interface, the address on the gateway's subnet",
         {{"eth0", lanGateway, 0}},
         {Up("eth0", Ip(10, 1, 2, 3), kSlash8), Up("eth0", Ip(192, 168, 77, 5))},
         "192.168.77.5"},
        {"on the interface, its first address when none is on the gateway's subnet",
         {{"eth0", Ip(172, 16, 0, 1), 0}},
         {Up("eth0", Ip(10, 1, 2, 3), kSlash8), Up("eth0", Ip(192, 168, 77, 5))},
         "10.1.2.3"},
        {"a point-to-point route without a gateway",
         {{"tun0", 0, 0}},
         {Up("eth0", Ip(192, 168, 77, 5)), Up("tun0", Ip(10, 8, 0, 6))},
         "10.8.0.6"},
        {"past a default route whose interface is down",
         {{"eth0", lanGateway, 100}, {"wlan0", lanGateway, 600}},
         {Down("eth0", Ip(192, 168, 77, 5)), Up("wlan0", Ip(192, 168, 77, 9))},
         "192.168.77.9"},
        {"past a default route whose interface has no IPv4 address",
         {{"ppp0", 0, 0}},
         {kLoopback, Up("eth0", Ip(192, 168, 77, 5))},
         "192.168.77.5"},
        {"without a default route, the first interface that is up and not loopback",
         {},
         {kLoopback, Down("eth0", Ip(192, 168, 77, 5)), Up("br-55", Ip(10, 55, 0, 2)),
          Up("wlan0", Ip(192, 168, 77, 9))},
         "10.55.0.2"},
        {"with nothing but loopback", {}, {kLoopback}, "127.0.0.1"},
        {"with nothing at all", {}, {}, "127.0.0.1"},
        {"never loopback, even when a route names it",
         {{"lo", 0, 0}},
         {kLoopback, Up("eth0", Ip(192, 168, 77, 5))},
         "192.168.77.5"},
    };
    for (const ChoiceCase& each : cases) {
        // The case's description is added on failure, since the loop shares one line for all
        // cases.
        EXPECT_EQ(ChooseLocalAddress(each.routes, each.addresses), each.expected) << each.what;
    }
}

// The extremes 0 and 0xFFFFFFFF show that no byte is dropped, padded or read as signed.
TEST(DottedDecimal, WritesEachByteInOrder) {
    EXPECT_EQ(DottedDecimal(Ip(192, 168, 77, 5)), "192.168.77.5");
    EXPECT_EQ(DottedDecimal(0), "0.0.0.0");
    EXPECT_EQ(DottedDecimal(0xFFFFFFFFu), "255.255.255.255");
}

}  // namespace
