/*
 * Feeds a sample of the kernel's IPv4 route table as text to ParseDefaultRoutes and checks the
 * routes that come back. One table mixes usable default routes with rows to be dropped, so a
 * single call shows both the filtering and the order of the result. The other test gives no rows
 * at all and expects an empty result.
 */
#include "platform/linux/ProcNetRoute.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts the first octet in the highest byte: Ip(192, 168, 77, 1) is 0xC0A84D01, which the table
// prints byte-reversed as 014DA8C0.
constexpr std::uint32_t Ip(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

TEST(ParseDefaultRoutes, KeepsUsableDefaultRoutesInTheKernelsOrder) {
    // As the kernel prints it: tab-separated, padded lines, words in network
    // byte order read on a little-endian machine.
    const std::string table =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT  \n"
        "br-55\t0000370A\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0   \n"
        "wlan0\t00000000\t014DA8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0   \n"
        "eth0\t00000000\t014DA8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0   \n"
        "tun0\t00000000\t00000000\t0001\t0\t0\t50\t00000000\t0\t0\t0   \n"
        "*\t00000000\t00000000\t0201\t0\t0\t10\t00000000\t0\t0\t0   \n"    // unreachable default
        "eth1\t00000000\t014DA8C0\t0002\t0\t0\t5\t00000000\t0\t0\t0   \n"  // not up
        "eth2\t00000000\t014DA8C0\t0003\t0\t0\t5\t00FFFFFF\t0\t0\t0   \n"  // not a default
        "eth3\tZZ\t014DA8C0\t0003\t0\t0\t5\t00000000\t0\t0\t0\n"           // unreadable
        "eth4\t00000000\t014DA8C0\t0003\n";                                // cut short
    const std::vector<DefaultRoute> routes = ParseDefaultRoutes(table);
    // Stops the test here on a wrong count, as the lines below index three routes.
    ASSERT_EQ(routes.size(), 3u);
    EXPECT_EQ(routes[0].interfaceName, "wlan0");
    EXPECT_EQ(routes[0].gateway, Ip(192, 168, 77, 1));
    EXPECT_EQ(routes[0].metric, 600u);
    EXPECT_EQ(routes[1].interfaceName, "eth0");
    EXPECT_EQ(routes[1].metric, 100u);
    EXPECT_EQ(routes[2].interfaceName, "tun0");
    // A default route without a gateway is kept, with gateway 0.
    EXPECT_EQ(routes[2].gateway, 0u);
}

TEST(ParseDefaultRoutes, NothingFromAnEmptyOrHeaderOnlyTable) {
    EXPECT_TRUE(ParseDefaultRoutes("").empty());
    EXPECT_TRUE(
        ParseDefaultRoutes("Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n")
            .empty());
}

}  // namespace
