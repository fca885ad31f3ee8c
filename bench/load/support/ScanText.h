#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A scan as the load drivers' devices send it: 30 bytes, 28 characters of
// code and CR LF. The code carries who sent it, which of its scans it is and
// when it was sent, and ends in a check over the rest, so that a scan the
// window tore, merged or garbled never passes for a whole one.
struct Scan {
    std::uint32_t device = 0;     // 0 to 99999
    std::uint32_t sequence = 0;   // 0 to 99
    std::int64_t sentMicros = 0;  // since the run's epoch, below 10^10
};

inline constexpr std::size_t kScanBytes = 30;

std::string FormatScan(const Scan& scan);
// The scan in one line of received text, without its line break.
std::optional<Scan> ParseScan(std::u16string_view line);
