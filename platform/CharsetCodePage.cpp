/*
 * Folds the spelling of a charset name, then scans a small table for an exact match; a name it
 * does not hold gets the Western default.
 */
#include "platform/CharsetCodePage.h"

#include <array>
#include <string>

namespace {

// Upper case without '-', '_' and spaces, so that "utf8", "UTF-8" and
// "Shift_JIS" compare as their canonical names.
std::string Normalize(std::string_view charset) {
    std::string out;
    for (const char c : charset) {
        if (c == '-' || c == '_' || c == ' ') {
            continue;
        }
        out += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    return out;
}

struct CharsetName {
    std::string_view name;
    std::uint32_t codePage;
};

// Names are stored as Normalize leaves them, since only the argument is folded: "Windows-31J"
// becomes "WINDOWS31J" and gives 932.
constexpr std::array<CharsetName, 14> kCharsets = {{
    {"UTF8", 65001},
    {"GBK", 936},
    {"GB2312", 936},
    {"GB18030", 936},
    {"EUCCN", 936},
    {"CP936", 936},
    {"SHIFTJIS", 932},
    {"SJIS", 932},
    {"CP932", 932},
    {"WINDOWS31J", 932},
    {"TIS620", 874},
    {"ISO885911", 874},
    {"CP874", 874},
    {"WINDOWS874", 874},
}};

}  // namespace

std::uint32_t AnsiCodePageForCharset(std::string_view charset) {
    const std::string normalized = Normalize(charset);
    for (const CharsetName& known : kCharsets) {
        if (normalized == known.name) {
            return known.codePage;
        }
    }
    // Also reached by an empty name and by "ISO-8859-1", which folds to "ISO88591".
    return 1252;
}
