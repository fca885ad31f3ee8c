#pragma once

// The steps of ASCII, UTF-16 (both byte orders) and UTF-8.
// Only DecodeReceivedBlock.cpp includes this. Its functions are the
// decoder's own, in that one translation unit, so that they inline into its
// loops as if written there.

#include <bit>
#include <cstring>

#include "exchange/DecodeSteps.h"
#include "exchange/WidenBytes.h"
#include "text/Utf8Sequence.h"

namespace {

template <Mode kMode>
Decoded DecodeAscii(const std::uint8_t* block, std::size_t n, const Output& out, char16_t* units) {
    std::size_t count = 0;
    std::size_t p = 0;
    while (p < n) {
        if constexpr (kMode == Mode::Plain) {
            const std::size_t run =
                WidenPlainRun<PlainBytes::NotDel>(block + p, n - p, units + count);
            p += run;
            count += run;
            if (p >= n) {
                break;
            }
        }
        const std::uint8_t b = block[p++];
        if (b == 0x7F) {
            // Neither shown nor typed.
            StepEnded<kMode>(out, p, count);
            continue;
        }
        units[count++] = b;
        if constexpr (kTypes<kMode>) {
            TypeAsciiByte(out.keyboard.injector, b);
        }
        StepEnded<kMode>(out, p, count);
    }
    return {count, n};
}

template <Mode kMode, bool kBigEndian>
Decoded DecodeUtf16(const std::uint8_t* block, std::size_t n, bool keepCut, const Output& out,
                    char16_t* units) {
    std::size_t count = 0;
    std::size_t p = 0;
    for (; p + 1 < n; p += 2) {
        const char16_t u = kBigEndian ? char16_t(block[p] << 8 | block[p + 1])
                                      : char16_t(block[p] | block[p + 1] << 8);
        PutUnicodeUnit<kMode>(u, units, count, out);
        StepEnded<kMode>(out, p + 2, count);
    }
    if (p < n && keepCut) {
        return {count, p};
    }
    if (p < n) {
        // An odd count: the last byte alone is half a unit.
        PutUnicodeUnit<kMode>(u'\uFFFD', units, count, out);
        StepEnded<kMode>(out, n, count);
    }
    return {count, n};
}

// The length of the UTF-8 sequence that a lead byte of 0xC0 or above starts.
int Utf8SequenceLength(std::uint8_t lead) {
    return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

bool IsUtf8Continuation(std::uint8_t b) {
    return (b & 0xC0) == 0x80;
}

// The four bytes at `at`, the first in the low eight bits.
std::uint32_t LoadFourBytes(const std::uint8_t* at) {
    std::uint32_t word;
    std::memcpy(&word, at, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        word = __builtin_bswap32(word);
    }
    return word;
}

// How many bytes of the UTF-8 sequence of this length that starts at `at`
// are there: its lead and the continuation bytes right after it, up to its
// length and to the `available` bytes left in the block.
std::size_t Utf8BytesTaken(const std::uint8_t* at, int length, std::size_t available) {
    const std::size_t reach = std::min(std::size_t(length), available);
    std::size_t taken = 1;
    while (taken < reach && IsUtf8Continuation(at[taken])) {
        ++taken;
    }
    return taken;
}

// Writes the units of one code point from a UTF-8 sequence and types them:
// a pair of surrogates above U+FFFF, both written before either is typed, and
// U+FFFD beyond Unicode (leads 0xF5 to 0xFF, or 0xF4 followed by 0x90 or more).
template <Mode kMode>
[[gnu::always_inline]] inline void PutCodePoint(std::uint32_t codePoint, char16_t* units,
                                                std::size_t& count, const Output& out) {
    if (codePoint <= 0xFFFF) {
        PutUnicodeUnit<kMode>(char16_t(codePoint), units, count, out);
    } else if (codePoint <= 0x10FFFF) {
        const std::uint32_t offset = codePoint - 0x10000;
        const char16_t high = char16_t(0xD800 + (offset >> 10));
        const char16_t low = char16_t(0xDC00 + (offset & 0x3FF));
        units[count++] = high;
        units[count++] = low;
        if constexpr (kTypes<kMode>) {
            TypeUnicodeUnit(out.keyboard.injector, high);
            TypeUnicodeUnit(out.keyboard.injector, low);
        }
    } else {
        PutUnicodeUnit<kMode>(u'\uFFFD', units, count, out);
    }
}

// In the word that LoadFourBytes gives at a lead byte: the bits that tell a
// lead of each length from other bytes and a continuation byte from others,
// and what they are in a whole sequence of that length.
inline constexpr std::uint32_t kTwoBytesMask = 0x0000C0E0u;
inline constexpr std::uint32_t kTwoBytes = 0x000080C0u;
inline constexpr std::uint32_t kThreeBytesMask = 0x00C0C0F0u;
inline constexpr std::uint32_t kThreeBytes = 0x008080E0u;
inline constexpr std::uint32_t kFourBytesMask = 0xC0C0C0F0u;
inline constexpr std::uint32_t kFourBytes = 0x808080F0u;

template <Mode kMode>
Decoded DecodeUtf8(const std::uint8_t* block, std::size_t n, bool keepCut, const Output& out,
                   char16_t* units) {
    std::size_t count = 0;
    std::size_t p = 0;
    // Below this, four bytes can be read at p.
    const std::size_t wordEnd = n >= 4 ? n - 3 : 0;
    while (p < n) {
        const std::uint8_t b = block[p];
        if constexpr (kMode == Mode::Plain) {
            if (b < 0x80) {
                const std::size_t run =
                    WidenPlainRun<PlainBytes::Below0x80>(block + p, n - p, units + count);
                p += run;
                count += run;
                if (run != 0) {
                    continue;
                }
            }
        }
        if (b < 0xC0) {
            // ASCII, and stray continuation bytes taken as U+0080 to U+00BF.
            units[count++] = b;
            if constexpr (kTypes<kMode>) {
                TypeAnsiByte(out.keyboard.injector, b, out.keyboard.ansiCodePage);
            }
            ++p;
            StepEnded<kMode>(out, p, count);
            continue;
        }
        if (p < wordEnd) [[likely]] {
            // One test of the word at the lead tells both the length of the
            // sequence and whether the bytes after the lead are all
            // continuation bytes, which costs no more than telling the length.
            std::uint32_t word = LoadFourBytes(block + p);
            if ((word & kThreeBytesMask) == kThreeBytes) {
                // Most of Chinese and Japanese: those in a row keep to this loop.
                do {
                    PutUnicodeUnit<kMode>(char16_t(Utf8SequenceToCodePoint(block + p, 3)), units,
                                          count, out);
                    p += 3;
                    StepEnded<kMode>(out, p, count);
                } while (p < wordEnd &&
                         ((word = LoadFourBytes(block + p)) & kThreeBytesMask) == kThreeBytes);
                continue;
            }
            if ((word & kTwoBytesMask) == kTwoBytes) {
                PutUnicodeUnit<kMode>(char16_t(Utf8SequenceToCodePoint(block + p, 2)), units, count,
                                      out);
                p += 2;
                StepEnded<kMode>(out, p, count);
                continue;
            }
            if ((word & kFourBytesMask) == kFourBytes) {
                PutCodePoint<kMode>(Utf8SequenceToCodePoint(block + p, 4), units, count, out);
                p += 4;
                StepEnded<kMode>(out, p, count);
                continue;
            }
            // A byte after the lead is no continuation byte: malformed.
        }
        // Near the end of the block, or malformed.
        const int length = Utf8SequenceLength(b);
        const std::size_t available = n - p;
        const std::size_t taken = Utf8BytesTaken(block + p, length, available);
        if (taken == std::size_t(length)) {
            PutCodePoint<kMode>(Utf8SequenceToCodePoint(block + p, length), units, count, out);
        } else if (taken == available && keepCut) {
            // The block ends inside the sequence: the rest may come.
            return {count, p};
        } else {
            // A byte that cannot go on the sequence, or the end of the block:
            // what was taken of it is one malformed character, and the byte
            // after it is decoded afresh.
            PutUnicodeUnit<kMode>(u'\uFFFD', units, count, out);
        }
        p += taken;
        StepEnded<kMode>(out, p, count);
    }
    return {count, n};
}

}  // namespace
