#pragma once

#include <cstdint>
#include <string>

// The code point of one UTF-8 sequence of length 2, 3 or 4 from its lead
// byte. The decoder calls it only when the bytes after the lead are all
// continuation bytes (0x80 to 0xBF); it validates nothing: the top two bits
// of those bytes are ignored, overlong forms and surrogates pass, and a lead
// of 0xF8 to 0xFF gives its low three bits like any four-byte lead.
inline std::uint32_t Utf8SequenceToCodePoint(const std::uint8_t* bytes, int length) {
    switch (length) {
        case 2:
            return (bytes[0] & 0x1Fu) << 6 | (bytes[1] & 0x3Fu);
        case 3:
            return (bytes[0] & 0x0Fu) << 12 | (bytes[1] & 0x3Fu) << 6 | (bytes[2] & 0x3Fu);
        case 4:
            return (bytes[0] & 0x07u) << 18 | (bytes[1] & 0x3Fu) << 12 | (bytes[2] & 0x3Fu) << 6 |
                   (bytes[3] & 0x3Fu);
        default:
            return bytes[0];
    }
}

// Writes the UTF-8 sequence of a code point below U+110000 at out and returns
// its end; surrogates and other non-characters are written as they are.
inline char* WriteUtf8(char* out, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        *out++ = char(codePoint);
        return out;
    }
    if (codePoint < 0x800) {
        *out++ = char(0xC0 | codePoint >> 6);
    } else if (codePoint < 0x10000) {
        *out++ = char(0xE0 | codePoint >> 12);
        *out++ = char(0x80 | (codePoint >> 6 & 0x3F));
    } else {
        *out++ = char(0xF0 | codePoint >> 18);
        *out++ = char(0x80 | (codePoint >> 12 & 0x3F));
        *out++ = char(0x80 | (codePoint >> 6 & 0x3F));
    }
    *out++ = char(0x80 | (codePoint & 0x3F));
    return out;
}

inline void AppendUtf8(std::string& out, std::uint32_t codePoint) {
    char bytes[4];
    out.append(bytes, std::size_t(WriteUtf8(bytes, codePoint) - bytes));
}
