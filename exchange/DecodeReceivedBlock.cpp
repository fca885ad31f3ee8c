#include "exchange/DecodeReceivedBlock.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "exchange/CodePages.h"
#include "exchange/Encodings.h"
#include "exchange/Utf8Sequence.h"
#include "exchange/WidenBytes.h"

namespace {

// Each decoder below walks the block once with a read position p that a step
// advances by one to four bytes, stopping as soon as p >= n. A step reads one
// character, or the bytes of a malformed one up to the first byte that cannot
// go on it, which the next step reads; it never reads past n.
//
// Every step writes no more units than the bytes it consumed, so a block of
// n bytes never gives more than n units.
//
// With keepCut, a last step that the end of the block cuts short is not
// taken: its bytes are left for the connection's next block. Without it, such
// a step gives the unit of a malformed character. Each decoder returns how
// many units it wrote and how many bytes it took.

struct Decoded {
    std::size_t units;
    std::size_t bytes;
};

// How a decoder runs. Plain neither types nor traces, and widens runs of
// plain bytes at once. Typing types each character right after writing it,
// one step at a time. Traced types as well and notes where each step ended.
enum class Mode { Plain, Typing, Traced };

template <Mode kMode>
inline constexpr bool kTypes = kMode != Mode::Plain;

// Where typed characters go, and, in the Traced mode, where step ends go.
struct Output {
    const KeyboardOutput& keyboard;
    std::vector<DecodeStepEnd>* steps;
};

template <Mode kMode>
[[gnu::always_inline]] inline void StepEnded(const Output& out, std::size_t p, std::size_t count) {
    if constexpr (kMode == Mode::Traced) {
        out.steps->push_back({p, count});
    } else {
        (void)out;
        (void)p;
        (void)count;
    }
}

// Writes one unit and types it as a Unicode key.
template <Mode kMode>
[[gnu::always_inline]] inline void PutUnicodeUnit(char16_t u, char16_t* units, std::size_t& count,
                                                  const Output& out) {
    units[count++] = u;
    if constexpr (kTypes<kMode>) {
        TypeUnicodeUnit(out.keyboard.injector, u);
    }
}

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

// Eight bytes through a single-byte table. Building four units in a 64-bit
// word and storing it at once halves the stores of a byte-by-byte loop, which
// is what limits it.
void LookUpEight(const std::uint8_t* in, const char16_t* table, char16_t* out) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t bytes;
        std::memcpy(&bytes, in, 8);
        std::uint64_t words[2];
        for (int w = 0; w < 2; ++w) {
            std::uint64_t word = 0;
            for (int k = 0; k < 4; ++k) {
                word |= std::uint64_t(table[(bytes >> (8 * (4 * w + k))) & 0xFF]) << (16 * k);
            }
            words[w] = word;
        }
        std::memcpy(out, words, 16);
    } else {
        for (int k = 0; k < 8; ++k) {
            out[k] = table[in[k]];
        }
    }
}

template <Mode kMode>
Decoded DecodeSingleByteCodePage(const std::uint8_t* block, std::size_t n,
                                 const CodePageTable& table, const Output& out, char16_t* units) {
    const char16_t* const singleBytes = table.singleBytes;
    std::size_t p = 0;
    if constexpr (kMode == Mode::Plain) {
        // Both code pages are ASCII below 0x80: groups of sixteen such bytes
        // are widened, other groups go through the table.
        while (n - p >= 16) {
            const std::size_t run = WidenPlainRun<PlainBytes::Below0x80>(block + p, 16, units + p);
            if (run < 16) {
                LookUpEight(block + p, singleBytes, units + p);
                LookUpEight(block + p + 8, singleBytes, units + p + 8);
            }
            p += 16;
        }
    }
    for (; p < n; ++p) {
        units[p] = singleBytes[block[p]];
        if constexpr (kTypes<kMode>) {
            TypeCodePageByte(out.keyboard.injector, block[p], table.codePage);
        }
        StepEnded<kMode>(out, p + 1, p + 1);
    }
    return {n, n};
}

template <Mode kMode>
Decoded Decode(const std::uint8_t* block, std::size_t n, EncodingIndex encoding, bool keepCut,
               const Output& out, char16_t* units) {
    switch (encoding) {
        case ENCODING_ASCII:
            return DecodeAscii<kMode>(block, n, out, units);
        case ENCODING_UTF16_LE:
            return DecodeUtf16<kMode, false>(block, n, keepCut, out, units);
        case ENCODING_UTF16_BE:
            return DecodeUtf16<kMode, true>(block, n, keepCut, out, units);
        case ENCODING_UTF8:
            return DecodeUtf8<kMode>(block, n, keepCut, out, units);
        case ENCODING_GBK:
            return DecodeGbk<kMode>(block, n, keepCut, out, units);
        case ENCODING_SHIFT_JIS:
            return DecodeShiftJis<kMode>(block, n, keepCut, out, units);
        case ENCODING_THAI:
            return DecodeSingleByteCodePage<kMode>(block, n, kCodePage874, out, units);
        case ENCODING_WESTERN:
            return DecodeSingleByteCodePage<kMode>(block, n, kCodePage1252, out, units);
        default:
            return {0, n};
    }
}

Decoded Decode(const std::uint8_t* block, std::size_t n, EncodingIndex encoding,
               bool keyboardOutput, bool keepCut, const KeyboardOutput& keyboard, char16_t* units) {
    const Output out{keyboard, nullptr};
    return keyboardOutput ? Decode<Mode::Typing>(block, n, encoding, keepCut, out, units)
                          : Decode<Mode::Plain>(block, n, encoding, keepCut, out, units);
}

// How many bytes the character that a kept lead byte starts takes in all.
std::size_t CharacterLength(EncodingIndex encoding, std::uint8_t lead) {
    return encoding == ENCODING_UTF8 && lead >= 0xC0 ? std::size_t(Utf8SequenceLength(lead)) : 2;
}

template <typename Fill>
std::u16string UnitsOf(std::size_t room, Fill fill) {
    std::u16string units(room, u'\0');
    units.resize(fill(units.data()));
    return units;
}

}  // namespace

std::size_t DecodeReceivedBlock(const std::uint8_t* block, std::size_t n, EncodingIndex encoding,
                                bool keyboardOutput, const KeyboardOutput& keyboard,
                                char16_t* units) {
    return Decode(block, n, encoding, keyboardOutput, false, keyboard, units).units;
}

std::u16string DecodeReceivedBlock(const std::uint8_t* block, std::size_t n, EncodingIndex encoding,
                                   bool keyboardOutput, const KeyboardOutput& keyboard) {
    return UnitsOf(n, [&](char16_t* units) {
        return DecodeReceivedBlock(block, n, encoding, keyboardOutput, keyboard, units);
    });
}

std::size_t DecodeReceivedBlock(CutCharacter& cut, const std::uint8_t* block, std::size_t n,
                                EncodingIndex encoding, bool keyboardOutput,
                                const KeyboardOutput& keyboard, char16_t* units) {
    std::size_t count = 0;
    if (cut.count != 0 && cut.encoding != encoding) {
        count = DecodeCutCharacter(cut, keyboardOutput, keyboard, units);
    }
    if (cut.count != 0) {
        // The kept character with as many of this block's first bytes as it
        // can take is decoded on its own, keeping a character that is still
        // cut. Its kept bytes are all of it so far (a UTF-8 lead and
        // continuation bytes, a lead byte, half a unit), so that decoding
        // either ends after them, taking those bytes of this block that go
        // on it, or takes nothing while it still waits for more.
        std::uint8_t joined[4];
        const std::size_t kept = cut.count;
        const std::size_t length = CharacterLength(encoding, cut.bytes[0]);
        const std::size_t taken = std::min(length - kept, n);
        std::copy_n(cut.bytes.begin(), kept, joined);
        std::copy_n(block, taken, joined + kept);
        const Decoded first =
            Decode(joined, kept + taken, encoding, keyboardOutput, true, keyboard, units + count);
        if (first.bytes == 0) {
            // Still cut: the whole block went on it.
            std::copy_n(joined, kept + taken, cut.bytes.begin());
            cut.count = std::uint8_t(kept + taken);
            return count;
        }
        cut.count = 0;
        count += first.units;
        block += first.bytes - kept;
        n -= first.bytes - kept;
    }
    const Decoded decoded =
        Decode(block, n, encoding, keyboardOutput, true, keyboard, units + count);
    cut.count = std::uint8_t(n - decoded.bytes);
    cut.encoding = encoding;
    std::copy_n(block + decoded.bytes, cut.count, cut.bytes.begin());
    return count + decoded.units;
}

std::u16string DecodeReceivedBlock(CutCharacter& cut, const std::uint8_t* block, std::size_t n,
                                   EncodingIndex encoding, bool keyboardOutput,
                                   const KeyboardOutput& keyboard) {
    return UnitsOf(n + kMaxCutBytes, [&](char16_t* units) {
        return DecodeReceivedBlock(cut, block, n, encoding, keyboardOutput, keyboard, units);
    });
}

std::size_t DecodeCutCharacter(CutCharacter& cut, bool keyboardOutput,
                               const KeyboardOutput& keyboard, char16_t* units) {
    const std::size_t kept = cut.count;
    cut.count = 0;
    return DecodeReceivedBlock(cut.bytes.data(), kept, cut.encoding, keyboardOutput, keyboard,
                               units);
}

std::u16string DecodeCutCharacter(CutCharacter& cut, bool keyboardOutput,
                                  const KeyboardOutput& keyboard) {
    return UnitsOf(kMaxCutBytes, [&](char16_t* units) {
        return DecodeCutCharacter(cut, keyboardOutput, keyboard, units);
    });
}

// Only the tests call it: kept with the program's cold code.
[[gnu::cold]] std::size_t DecodeReceivedBlockSteps(const std::uint8_t* block, std::size_t n,
                                                   EncodingIndex encoding,
                                                   const KeyboardOutput& keyboard, char16_t* units,
                                                   std::vector<DecodeStepEnd>& steps) {
    steps.clear();
    return Decode<Mode::Traced>(block, n, encoding, false, {keyboard, &steps}, units).units;
}
