#include "exchange/ScanLogCsv.h"

#include <chrono>
#include <cstdio>

namespace {

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void AppendCodePoint(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// UTF-8 of text; inside a quoted field a quote is doubled. Scans are mostly
// ASCII: a run of it is copied in one go.
void AppendUtf8Field(std::string& out, std::u16string_view text, bool doubleQuotes) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t run = i;
        while (run < text.size() && text[run] < 0x80 && !(doubleQuotes && text[run] == u'"')) {
            ++run;
        }
        if (run > i) {
            const std::size_t at = out.size();
            out.resize(at + (run - i));
            for (std::size_t k = i; k < run; ++k) {
                out[at + (k - i)] = char(text[k]);
            }
            i = run;
            continue;
        }
        const char16_t unit = text[i];
        if (unit == u'"') {
            out += "\"\"";
        } else if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            AppendCodePoint(out, 0x10000 + ((std::uint32_t(unit) - 0xD800) << 10) +
                                     (std::uint32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            AppendCodePoint(out, 0xFFFD);
        } else {
            AppendCodePoint(out, unit);
        }
        ++i;
    }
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

// Rows are made for every line a device sends, so this writes straight into
// the batch, with no string of its own per row.
void AppendScanLogRow(std::string& out, std::string_view time, std::string_view deviceFields,
                      std::u16string_view text) {
    AppendCsvField(out, time);
    out += ',';
    out += deviceFields;
    out += ',';
    const bool quoted = text.find_first_of(u",\"\r\n") != std::u16string_view::npos;
    if (quoted) {
        out += '"';
    }
    if (StartsLikeFormula(text)) {
        out += '\'';
    }
    AppendUtf8Field(out, text, quoted);
    if (quoted) {
        out += '"';
    }
    out += "\r\n";
}
