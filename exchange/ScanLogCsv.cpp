#include "exchange/ScanLogCsv.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "exchange/UnitRun.h"
#include "text/Utf16.h"
#include "text/Utf8Sequence.h"

namespace {

// Writes the UTF-8 of the character at text[i] (a pair of units is one
// character, an unpaired surrogate becomes U+FFFD) and returns the index of
// the next.
std::size_t WriteCharacter(char*& out, std::u16string_view text, std::size_t i, bool doubleQuotes) {
    std::uint32_t c = text[i];
    if (c < 0x80) {
        if (c == '"' && doubleQuotes) {
            *out++ = '"';
        }
        *out++ = char(c);
        return i + 1;
    }
    std::size_t next = i + 1;
    if (IsHighSurrogate(text[i]) && next < text.size() && IsLowSurrogate(text[next])) {
        c = SurrogatePairToCodePoint(text[i], text[next]);
        ++next;
    } else if (IsSurrogate(text[i])) {
        c = 0xFFFD;
    }
    out = WriteUtf8(out, c);
    return next;
}

bool NeedsQuotes(char16_t unit) {
    return unit == u',' || unit == u'"' || unit == u'\r' || unit == u'\n';
}

// Writes the UTF-8 of text at out and returns the end; needs room for 3
// bytes a unit (a pair of units takes 4). Quoted, quotes are doubled;
// unquoted, a unit that needs quotes stops it and nullptr is returned.
// Most rows are codes in ASCII, copied a run of units at a time.
char* WriteText(char* out, std::u16string_view text, bool quoted) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (i + kUnitRunSize <= text.size()) {
            const UnitRun run = LoadUnitRun(text.data() + i);
            if (!AnyInRun((run >= 0x80) | (run == ',') | (run == '"') | (run == '\r') |
                          (run == '\n'))) {
                StoreUnitRunBytes(run, out);
                out += kUnitRunSize;
                i += kUnitRunSize;
                continue;
            }
        }
        const std::size_t runEnd = std::min(i + kUnitRunSize, text.size());
        while (i < runEnd) {
            if (!quoted && NeedsQuotes(text[i])) {
                return nullptr;
            }
            i = WriteCharacter(out, text, i, quoted);
        }
    }
    return out;
}

char* Copy(char* out, std::string_view text) {
    return std::copy(text.begin(), text.end(), out);
}

bool NeedsQuotes(std::string_view field) {
    return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

bool StartsLikeFormula(std::u16string_view text) {
    return !text.empty() &&
           (text[0] == u'=' || text[0] == u'+' || text[0] == u'-' || text[0] == u'@');
}

}  // namespace

std::string FormatScanLogTime(ScanLogTime time) {
    using namespace std::chrono;
    const std::int64_t localMillis = time.utcMillis + std::int64_t(time.utcOffsetSeconds) * 1000;
    const sys_time<milliseconds> local{milliseconds(localMillis)};
    const sys_days day = floor<days>(local);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> clock{local - day};
    const std::int32_t offset = time.utcOffsetSeconds;
    const std::int32_t offsetMinutes = (offset < 0 ? -offset : offset) / 60;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03d%c%02d:%02d",
                  int(date.year()), unsigned(date.month()), unsigned(date.day()),
                  int(clock.hours().count()), int(clock.minutes().count()),
                  int(clock.seconds().count()), int(clock.subseconds().count()),
                  offset < 0 ? '-' : '+', offsetMinutes / 60, offsetMinutes % 60);
    return text;
}

void AppendCsvField(std::string& out, std::string_view field) {
    if (!NeedsQuotes(field)) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

std::string ScanLogDeviceFields(std::string_view device, std::uint16_t port) {
    std::string fields;
    AppendCsvField(fields, device);
    fields += ',';
    fields += std::to_string(port);
    return fields;
}

// Rows are made for every line a device sends, so a row is written straight
// into the batch, in one piece, and its text is read once unless it needs quotes.
void AppendScanLogRow(std::string& out, std::string_view time, std::string_view deviceFields,
                      std::u16string_view text) {
    const std::size_t at = out.size();
    out.resize(at + time.size() + deviceFields.size() + 3 * text.size() + 8);
    char* end = Copy(out.data() + at, time);
    *end++ = ',';
    end = Copy(end, deviceFields);
    *end++ = ',';
    char* const textStart = end;
    const bool formula = StartsLikeFormula(text);
    if (formula) {
        *end++ = '\'';
    }
    end = WriteText(end, text, false);
    if (end == nullptr) {
        end = textStart;
        *end++ = '"';
        if (formula) {
            *end++ = '\'';
        }
        end = WriteText(end, text, true);
        *end++ = '"';
    }
    *end++ = '\r';
    *end++ = '\n';
    out.resize(std::size_t(end - out.data()));
}
