/*
 * Checks the received text against the sent counts in two passes. The first parses each line and
 * tallies it by device and sequence; the second walks the scans that were sent and sorts them into
 * whole and missing.
 */
#include "bench/load/support/ScanAudit.h"

#include <optional>

#include "bench/load/support/ScanText.h"

ScanAudit AuditScans(std::u16string_view text, const std::vector<std::uint8_t>& sentCounts) {
    ScanAudit audit;
    // One slot for each two-digit sequence number: device 2, sequence 7 is slot 207. No sent count
    // may exceed 100.
    std::vector<std::uint8_t> seen(sentCounts.size() * 100, 0);
    std::size_t start = 0;
    for (std::size_t end = text.find(u"\r\n"); end != std::u16string_view::npos;
         start = end + 2, end = text.find(u"\r\n", start)) {
        const std::optional<Scan> scan = ParseScan(text.substr(start, end - start));
        if (!scan) {
            // The device is checked before its count is looked up, which keeps the index in range.
            ++audit.malformed;
        } else if (scan->device >= sentCounts.size() ||
                   scan->sequence >= sentCounts[scan->device]) {
            // Three copies of a scan add 2 to doubled.
            ++audit.unsent;
        } else if (++seen[scan->device * 100 + scan->sequence] > 1) {
            ++audit.doubled;
        }
    }
    // Text after the last CR LF leaves start short of the end and counts as one malformed line.
    audit.endsWithBreak = start == text.size();
    if (!audit.endsWithBreak) {
        ++audit.malformed;
    }
    for (std::size_t device = 0; device < sentCounts.size(); ++device) {
        for (std::size_t sequence = 0; sequence < sentCounts[device]; ++sequence) {
            if (seen[device * 100 + sequence] == 0) {
                ++audit.missing;
            } else {
                ++audit.whole;
            }
        }
    }
    return audit;
}
