#pragma once

// The steps of the double-byte code pages, GBK (936) and Shift-JIS (932).
// Only DecodeReceivedBlock.cpp includes this. Its functions are the
// decoder's own, in that one translation unit, so that they inline into its
// loops as if written there.

#include "exchange/CodePages.h"
#include "exchange/DecodeSteps.h"
#include "exchange/WidenBytes.h"

namespace {

// The pairs of a double-byte code page, with its table's fields at hand so
// that the loops below keep them in registers. A lead byte followed by a byte
// that is no trail byte of the code page gives the code page's unit for a
// pair it does not map, the table's defaultUnit; the table holds that unit
// for such pairs too (CodePageTablesTest checks it), so that the pair loops
// look the unit up the same way whichever the second byte is.
class PairDecoder {
public:
    explicit PairDecoder(const CodePageTable& table)
        : m_leadRows(table.leadRows), m_pairs(table.pairs), m_unmapped(table.defaultUnit) {}

    char16_t operator()(std::uint8_t lead, std::uint8_t trail) const {
        return m_pairs[m_leadRows[lead] * kPairRowLength + trail];
    }
    // What a lead byte gives without its trail byte.
    char16_t LeadAlone() const { return m_unmapped; }

private:
    const std::uint8_t* m_leadRows;
    const char16_t* m_pairs;
    char16_t m_unmapped;
};

// What a GBK byte is. 0x7F is a character of its own, DEL, and 0x80 the euro
// sign, in code page 936; 0xFF is neither a character nor a lead byte.
enum class GbkByte : std::uint8_t { Single, Del, Lead, Euro, Unmapped };

constexpr GbkByte ClassifyGbk(std::uint8_t b) {
    if (b < 0x7F) {
        return GbkByte::Single;
    }
    if (b == 0x7F) {
        return GbkByte::Del;
    }
    if (b == 0x80) {
        return GbkByte::Euro;
    }
    if (b == 0xFF) {
        return GbkByte::Unmapped;
    }
    return GbkByte::Lead;
}

constexpr bool IsGbkLead(std::uint8_t b) {
    return std::uint8_t(b - 0x81) < 0x7E;  // 0x81 to 0xFE
}

// The trail bytes of code page 936: 0x40 to 0x7E and 0x80 to 0xFE.
constexpr bool IsGbkTrail(std::uint8_t b) {
    return b >= 0x40 && b != 0x7F && b != 0xFF;
}

// A byte that stands for itself in a double-byte code page: shown as it is
// and typed through the ANSI code page. Without typing, the whole run of such
// bytes from p on is widened at once. Moves p and count past what it took.
// Inlined: the decoding loops are the receive path's hottest code.
template <Mode kMode>
[[gnu::always_inline]] inline void DecodeSingleByte(const std::uint8_t* block, std::size_t n,
                                                    std::size_t& p, std::size_t& count,
                                                    char16_t* units, const Output& out) {
    if constexpr (kMode == Mode::Plain) {
        const std::size_t run =
            WidenPlainRun<PlainBytes::Below0x7F>(block + p, n - p, units + count);
        if (run != 0) {
            p += run;
            count += run;
            return;
        }
    }
    const std::uint8_t b = block[p++];
    units[count++] = b;
    if constexpr (kTypes<kMode>) {
        TypeAnsiByte(out.keyboard.injector, b, out.keyboard.ansiCodePage);
    }
    StepEnded<kMode>(out, p, count);
}

template <Mode kMode>
Decoded DecodeGbk(const std::uint8_t* block, std::size_t n, bool keepCut, const Output& out,
                  char16_t* units) {
    const PairDecoder pair(kCodePage936);
    std::size_t count = 0;
    std::size_t p = 0;
    while (p < n) {
        const std::uint8_t b = block[p];
        switch (ClassifyGbk(b)) {
            case GbkByte::Single:
                DecodeSingleByte<kMode>(block, n, p, count, units, out);
                break;
            case GbkByte::Del:
                // Shown as U+007F, typed not.
                units[count++] = b;
                ++p;
                StepEnded<kMode>(out, p, count);
                break;
            case GbkByte::Euro:
            case GbkByte::Unmapped:
                // Typed as the character shown: through the ANSI code page
                // 0x80 would be whatever that code page makes of it.
                PutUnicodeUnit<kMode>(
                    b == 0x80 ? kCodePage936.singleBytes[0x80] : kCodePage936.defaultUnit, units,
                    count, out);
                ++p;
                StepEnded<kMode>(out, p, count);
                break;
            case GbkByte::Lead:
                // Chinese text is mostly pairs in a row; they keep to this
                // loop, which the first malformed pair leaves. Only a pair
                // that gives the unmapped unit can be one, and its second
                // byte is looked at then.
                for (const std::size_t pairEnd = n - 1; p < pairEnd && IsGbkLead(block[p]);) {
                    const std::uint8_t trail = block[p + 1];
                    const char16_t u = pair(block[p], trail);
                    if (u == pair.LeadAlone() && !IsGbkTrail(trail)) [[unlikely]] {
                        break;
                    }
                    PutUnicodeUnit<kMode>(u, units, count, out);
                    p += 2;
                    StepEnded<kMode>(out, p, count);
                }
                // A lead byte that the block ends after, or that a byte other
                // than a trail byte follows, which is decoded afresh.
                if (p < n && IsGbkLead(block[p])) {
                    if (p + 1 == n && keepCut) {
                        return {count, p};
                    }
                    PutUnicodeUnit<kMode>(pair.LeadAlone(), units, count, out);
                    ++p;
                    StepEnded<kMode>(out, p, count);
                }
                break;
        }
    }
    return {count, n};
}

enum class ShiftJisByte : std::uint8_t { Single, Katakana, Lead, Nothing };

constexpr ShiftJisByte ClassifyShiftJis(std::uint8_t b) {
    if (b < 0x7F) {
        return ShiftJisByte::Single;
    }
    if (b >= 0xA1 && b <= 0xDF) {
        return ShiftJisByte::Katakana;
    }
    // 0xED and 0xEE hold the NEC-selected IBM extensions, 0xF0 to 0xF9 the
    // user-defined area.
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEA) || (b >= 0xED && b <= 0xEE) ||
        (b >= 0xF0 && b <= 0xFC)) {
        return ShiftJisByte::Lead;
    }
    // 0x7F, 0x80, 0xA0, 0xEB, 0xEC, 0xEF and 0xFD to 0xFF: 932 lists no
    // character under 0xEB, 0xEC and 0xEF.
    return ShiftJisByte::Nothing;
}

constexpr std::array<ShiftJisByte, 256> kShiftJisBytes = [] {
    std::array<ShiftJisByte, 256> classes{};
    for (unsigned b = 0; b < 256; ++b) {
        classes[b] = ClassifyShiftJis(std::uint8_t(b));
    }
    return classes;
}();

// The trail bytes of code page 932: 0x40 to 0x7E and 0x80 to 0xFC.
constexpr bool IsShiftJisTrail(std::uint8_t b) {
    return b >= 0x40 && b != 0x7F && b <= 0xFC;
}

template <Mode kMode>
Decoded DecodeShiftJis(const std::uint8_t* block, std::size_t n, bool keepCut, const Output& out,
                       char16_t* units) {
    const PairDecoder pair(kCodePage932);
    std::size_t count = 0;
    std::size_t p = 0;
    while (p < n) {
        const std::uint8_t b = block[p];
        switch (kShiftJisBytes[b]) {
            case ShiftJisByte::Single:
                DecodeSingleByte<kMode>(block, n, p, count, units, out);
                break;
            case ShiftJisByte::Katakana:
                // Half-width katakana by arithmetic: U+FF61 to U+FF9F.
                PutUnicodeUnit<kMode>(char16_t(b + 0xFEC0), units, count, out);
                ++p;
                StepEnded<kMode>(out, p, count);
                break;
            case ShiftJisByte::Lead:
                // Pairs in a row keep to this loop, which the first malformed
                // pair leaves.
                while (p + 1 < n && kShiftJisBytes[block[p]] == ShiftJisByte::Lead &&
                       IsShiftJisTrail(block[p + 1])) {
                    PutUnicodeUnit<kMode>(pair(block[p], block[p + 1]), units, count, out);
                    p += 2;
                    StepEnded<kMode>(out, p, count);
                }
                // A lead byte that the block ends after, or that a byte other
                // than a trail byte follows, which is decoded afresh.
                if (p < n && kShiftJisBytes[block[p]] == ShiftJisByte::Lead) {
                    if (p + 1 == n && keepCut) {
                        return {count, p};
                    }
                    PutUnicodeUnit<kMode>(pair.LeadAlone(), units, count, out);
                    ++p;
                    StepEnded<kMode>(out, p, count);
                }
                break;
            case ShiftJisByte::Nothing:
                ++p;
                StepEnded<kMode>(out, p, count);
                break;
        }
    }
    return {count, n};
}

}  // namespace
