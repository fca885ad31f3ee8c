/*
 * Encodes UTF-16 text one unit or surrogate pair at a time, choosing UTF-8, a table search or
 * Latin-1 by code page number; each path substitutes what it cannot write, so no input is
 * rejected.
 */
#include "exchange/ConvertToCodePage.h"

#include <algorithm>

#include "exchange/CodePages.h"
#include "platform/AnsiCodePage.h"
#include "text/Utf16.h"
#include "text/Utf8Sequence.h"

namespace {

std::string ConvertToUtf8(std::u16string_view text) {
    std::string out;
    // Three bytes per unit is the ceiling: U+FFFF takes three, and a surrogate pair takes four for
    // its two units.
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (IsHighSurrogate(u) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            AppendUtf8(out, SurrogatePairToCodePoint(u, text[i + 1]));
            ++i;
        } else if (IsSurrogate(u)) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

std::string ConvertWithTable(std::u16string_view text, const CodePageTable& table) {
    const char16_t* first = table.wideUnits;
    const char16_t* last = table.wideUnits + table.wideCount;
    std::string out;
    out.reserve(text.size() * 2);
    for (const char16_t u : text) {
        // The binary search needs wideUnits in ascending order; the index found then picks the
        // bytes from the parallel wideBytes.
        const char16_t* found = std::lower_bound(first, last, u);
        if (found == last || *found != u) {
            out += char(table.defaultByte);
            continue;
        }
        const std::uint16_t bytes = table.wideBytes[found - first];
        // A double-byte character is stored with its lead byte high: 0x8140 goes out as 0x81, then
        // 0x40.
        if (bytes > 0xFF) {
            out += char(bytes >> 8);
        }
        out += char(bytes & 0xFF);
    }
    return out;
}

}  // namespace

std::string ConvertToCodePage(std::u16string_view text, std::uint32_t codePage) {
    if (codePage == CP_UTF8) {
        return ConvertToUtf8(text);
    }
    if (const CodePageTable* table = FindCodePageTable(codePage)) {
        return ConvertWithTable(text, *table);
    }
    std::string out;
    out.reserve(text.size());
    for (const char16_t u : text) {
        out += u <= 0xFF ? char(u) : '?';
    }
    return out;
}
