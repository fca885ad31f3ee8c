#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Whether a received text holds every scan the devices sent, each once and
// whole, and nothing else.
struct ScanAudit {
    std::uint64_t whole = 0;      // scans found once, as sent
    std::uint64_t missing = 0;    // sent and not found
    std::uint64_t doubled = 0;    // found more than once (each extra copy)
    std::uint64_t malformed = 0;  // lines that are no whole scan
    std::uint64_t unsent = 0;     // whole scans the devices did not send
    bool endsWithBreak = false;   // nothing left over after the last scan

    bool Clean() const {
        return missing == 0 && doubled == 0 && malformed == 0 && unsent == 0 && endsWithBreak;
    }
};

// text: everything received, lines ended by CR LF. sentCounts[d]: how many
// scans device d sent (its sequence numbers 0 to sentCounts[d] - 1).
ScanAudit AuditScans(std::u16string_view text, const std::vector<std::uint8_t>& sentCounts);
