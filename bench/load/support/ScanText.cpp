/*
 * Writes and reads scans as fixed-width text. Both directions compute the same check over the same
 * leading characters, so ParseScan accepts a line only if its layout, digits and check all agree.
 */
#include "bench/load/support/ScanText.h"

#include <cstdio>

namespace {

// S ddddd N ss T tttttttttt C ccccccc
constexpr std::size_t kCodeLength = kScanBytes - 2;
// The check covers S and 5 digits, N and 2, T and 10: 6 + 3 + 11 = 20.
constexpr std::size_t kCheckedLength = 20;

// A template, so that the char code being written and the char16_t line being read give the same
// value for the same characters.
template <typename Unit>
std::uint32_t CheckOf(const Unit* code) {
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < kCheckedLength; ++i) {
        hash = (hash ^ std::uint32_t(code[i])) * 16777619u;
    }
    // The remainder is at most 9999999 and so fits the seven digits.
    return hash % 10000000u;
}

bool ReadNumber(std::u16string_view digits, std::int64_t& value) {
    value = 0;
    for (char16_t unit : digits) {
        if (unit < u'0' || unit > u'9') {
            return false;
        }
        value = value * 10 + (unit - u'0');
    }
    return true;
}

}  // namespace

std::string FormatScan(const Scan& scan) {
    char code[kCodeLength + 1];
    // The remainders keep the widths fixed: device 100003 is written as 00003. sentMicros is not
    // cut and must fit ten digits.
    std::snprintf(code, sizeof code, "S%05uN%02uT%010lld", unsigned(scan.device % 100000),
                  unsigned(scan.sequence % 100), static_cast<long long>(scan.sentMicros));
    // The check is computed from the part already written; the C then replaces that part's
    // terminator.
    std::snprintf(code + kCheckedLength, sizeof code - kCheckedLength, "C%07u",
                  unsigned(CheckOf(code)));
    return std::string(code, kCodeLength) + "\r\n";
}

std::optional<Scan> ParseScan(std::u16string_view line) {
    // The length is compared first, so the fixed positions exist when they are read.
    if (line.size() != kCodeLength || line[0] != u'S' || line[6] != u'N' || line[9] != u'T' ||
        line[20] != u'C') {
        return std::nullopt;
    }
    std::int64_t device = 0;
    std::int64_t sequence = 0;
    std::int64_t sent = 0;
    std::int64_t check = 0;
    if (!ReadNumber(line.substr(1, 5), device) || !ReadNumber(line.substr(7, 2), sequence) ||
        !ReadNumber(line.substr(10, 10), sent) || !ReadNumber(line.substr(21, 7), check) ||
        std::uint32_t(check) != CheckOf(line.data())) {
        return std::nullopt;
    }
    return Scan{std::uint32_t(device), std::uint32_t(sequence), sent};
}
