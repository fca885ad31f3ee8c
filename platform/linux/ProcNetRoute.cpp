/*
 * Parses the routing table text line by line: a line is split into fields, the needed ones are
 * read as numbers, and it becomes a route only if all of them parse and its destination, mask and
 * flags pass. Gateways come out in host byte order. The result holds no views into the input's
 * interface names.
 */
#include "platform/linux/ProcNetRoute.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace {

constexpr std::uint32_t kRouteUp = 0x0001;      // RTF_UP
constexpr std::uint32_t kRouteReject = 0x0200;  // RTF_REJECT: unreachable, prohibit, blackhole

// /proc/net/route prints each address as the 32-bit word it is in memory,
// in network byte order, read as a number of this machine.
std::uint32_t FromRouteWord(std::uint32_t word) {
    if constexpr (std::endian::native == std::endian::little) {
        return ((word & 0xFFu) << 24) | ((word & 0xFF00u) << 8) | ((word >> 8) & 0xFF00u) |
               (word >> 24);
    }
    return word;
}

std::optional<std::uint32_t> ParseNumber(std::string_view field, int base) {
    std::uint32_t value = 0;
    const auto [end, error] =
        std::from_chars(field.data(), field.data() + field.size(), value, base);
    // The whole field must be used up, so "12x" is refused, as are an empty field and a value
    // beyond 32 bits.
    if (error != std::errc() || end != field.data() + field.size()) {
        return std::nullopt;
    }
    return value;
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (true) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string_view::npos) {
            return fields;
        }
        // The last field may have no blank after it; npos is then brought down to the line's
        // length.
        const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
        fields.push_back(line.substr(at, end - at));
        at = end;
    }
}

}  // namespace

std::vector<DefaultRoute> ParseDefaultRoutes(std::string_view procNetRoute) {
    // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT
    enum { kIface, kDestination, kGateway, kFlags, kMetric = 6, kMask, kFieldCount };
    std::vector<DefaultRoute> routes;
    bool header = true;
    while (!procNetRoute.empty()) {
        const std::size_t end = std::min(procNetRoute.find('\n'), procNetRoute.size());
        const std::string_view line = procNetRoute.substr(0, end);
        // A last line without a newline has end equal to the size, and removing end + 1 characters
        // would overrun the view.
        procNetRoute.remove_prefix(std::min(end + 1, procNetRoute.size()));
        if (std::exchange(header, false)) {
            continue;
        }
        const std::vector<std::string_view> fields = Fields(line);
        // Fields up to the mask are enough, eight in number; the later columns are not read. An
        // interface of "*" names no device.
        if (fields.size() < kFieldCount || fields[kIface] == "*") {
            continue;
        }
        const auto destination = ParseNumber(fields[kDestination], 16);
        const auto gateway = ParseNumber(fields[kGateway], 16);
        const auto flags = ParseNumber(fields[kFlags], 16);
        const auto metric = ParseNumber(fields[kMetric], 10);
        const auto mask = ParseNumber(fields[kMask], 16);
        if (!destination || !gateway || !flags || !metric || !mask || *destination != 0 ||
            *mask != 0 || !(*flags & kRouteUp) || (*flags & kRouteReject)) {
            continue;
        }
        routes.push_back({std::string(fields[kIface]), FromRouteWord(*gateway), *metric});
    }
    return routes;
}
