#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The scan log's file format: CSV (RFC 4180) in UTF-8, one row per line a
// device sent, rows ended by CR LF.

// What a new, empty log file begins with: a byte-order mark, without which
// common spreadsheet programs take the file for the local 8-bit code page
// and garble CJK text, and the header row.
inline constexpr std::string_view kScanLogFileStart = "\xEF\xBB\xBFtime,device,port,text\r\n";

// A moment as the time column shows it: local time with its offset from UTC.
struct ScanLogTime {
    std::int64_t utcMillis = 0;  // since 1970-01-01T00:00:00Z
    std::int32_t utcOffsetSeconds = 0;
};

// "2026-12-15T10:31:07.125+08:00".
std::string FormatScanLogTime(ScanLogTime time);

// Appends one field: quoted, with its quotes doubled, when it holds a comma,
// a quote, CR or LF; as it is otherwise.
void AppendCsvField(std::string& out, std::string_view field);

// The device and port columns of a connection's rows ("192.168.1.20,50321"),
// made once per connection.
std::string ScanLogDeviceFields(std::string_view device, std::uint16_t port);

// Appends one row, CR LF included. time is as FormatScanLogTime gives it,
// which needs no quotes. The text is converted to UTF-8 (an
// unpaired surrogate becomes U+FFFD), and a text that begins with =, +, - or
// @ gets a leading apostrophe, so that a spreadsheet shows it as text and
// never runs a device's text as a formula.
void AppendScanLogRow(std::string& out, std::string_view time, std::string_view deviceFields,
                      std::u16string_view text);
