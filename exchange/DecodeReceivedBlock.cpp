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
// advances by one to four bytes, stopping as soon as p >= n. kTyping selects
// the variant that types each character right after writing it; the other
// one never touches the injector.
//
// Every step writes no more units than the real (not zero-padded) bytes it
// consumed, so a block of n bytes never gives more than n units.
//
// With keepCut, a last step that would read past n is not taken: its bytes
// are left for the connection's next block. Each decoder returns how many
// units it wrote and how many bytes it took.

struct Decoded {
    std::size_t units;
    std::size_t bytes;
};

template <bool kTyping>
Decoded DecodeAscii(const std::uint8_t* block, std::size_t n, const KeyboardOutput& keyboard,
                    char16_t* units) {
    std::size_t count = 0;
    std::size_t p = 0;
    while (p < n) {
        if constexpr (!kTyping) {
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
            continue;
        }
        units[count++] = b;
        if constexpr (kTyping) {
            TypeAsciiByte(keyboard.injector, b);
        }
    }
    return {count, n};
}

template <bool kTyping, bool kBigEndian>
Decoded DecodeUtf16(const std::uint8_t* block, std::size_t n, bool keepCut,
                    const KeyboardOutput& keyboard, char16_t* units) {
    std::size_t count = 0;
    std::size_t p = 0;
    for (; p + 1 < n; p += 2) {
        const char16_t u = kBigEndian ? char16_t(block[p] << 8 | block[p + 1])
                                      : char16_t(block[p] | block[p + 1] << 8);
        units[count++] = u;
        if constexpr (kTyping) {
            TypeUnicodeUnit(keyboard.injector, u);
        }
    }
    if (p < n && keepCut) {
        return {count, p};
    }
    if (p < n) {
        // An odd count: the last unit has a zero byte for its missing half.
        const char16_t u = kBigEndian ? char16_t(block[p] << 8) : char16_t(block[p]);
        units[count++] = u;
        if constexpr (kTyping) {
            TypeUnicodeUnit(keyboard.injector, u);
        }
    }
    return {count, n};
}

// The length of the UTF-8 sequence that a lead byte of 0xC0 or above starts.
int Utf8SequenceLength(std::uint8_t lead) {
    return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

template <bool kTyping>
Decoded DecodeUtf8(const std::uint8_t* block, std::size_t n, bool keepCut,
                   const KeyboardOutput& keyboard, char16_t* units) {
    std::size_t count = 0;
    std::size_t p = 0;
    while (p < n) {
        const std::uint8_t b = block[p];
        if constexpr (!kTyping) {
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
            if constexpr (kTyping) {
                TypeAnsiByte(keyboard.injector, b, keyboard.ansiCodePage);
            }
            ++p;
            continue;
        }
        const int length = Utf8SequenceLength(b);
        const std::size_t available = n - p;
        std::uint32_t codePoint;
        if (available >= std::size_t(length)) {
            codePoint = Utf8SequenceToCodePoint(block + p, length);
        } else if (keepCut) {
            return {count, p};
        } else {
            std::uint8_t padded[4] = {};
            for (std::size_t i = 0; i < available; ++i) {
                padded[i] = block[p + i];
            }
            codePoint = Utf8SequenceToCodePoint(padded, length);
        }
        // The full length is consumed even where the block ends earlier.
        p += std::size_t(length);

        if (codePoint <= 0xFFFF) {
            units[count++] = char16_t(codePoint);
            if constexpr (kTyping) {
                TypeUnicodeUnit(keyboard.injector, char16_t(codePoint));
            }
        } else if (codePoint <= 0x10FFFF && available >= 2) {
            // A surrogate pair: two units from at least two real bytes.
            const std::uint32_t offset = codePoint - 0x10000;
            const char16_t high = char16_t(0xD800 + (offset >> 10));
            const char16_t low = char16_t(0xDC00 + (offset & 0x3FF));
            units[count++] = high;
            units[count++] = low;
            if constexpr (kTyping) {
                TypeUnicodeUnit(keyboard.injector, high);
                TypeUnicodeUnit(keyboard.injector, low);
            }
        } else {
            // Beyond Unicode (leads 0xF5 to 0xFF, or 0xF4 followed by 0x90 or
            // more), or a lead byte alone at the end of the block whose
            // padding would make it a pair: one replacement character.
            units[count++] = u'\uFFFD';
            if constexpr (kTyping) {
                TypeUnicodeUnit(keyboard.injector, u'\uFFFD');
            }
        }
    }
    return {count, n};
}

// The pairs of a double-byte code page, with its table's fields at hand so
// that the loops below keep them in registers.
class PairDecoder {
public:
    explicit PairDecoder(const CodePageTable& table)
        : m_leadRows(table.leadRows), m_pairs(table.pairs) {}

    char16_t operator()(std::uint8_t lead, std::uint8_t trail) const {
        return m_pairs[m_leadRows[lead] * kPairRowLength + trail];
    }

private:
    const std::uint8_t* m_leadRows;
    const char16_t* m_pairs;
};

// What a GBK byte is. 0x80 is a character of its own in code page 936, the
// euro sign; 0xFF is neither a character nor a lead byte. 0x7F, which 936
// maps to itself, starts a pair here as it always has.
enum class GbkByte : std::uint8_t { Single, Lead, Euro, Unmapped };

constexpr GbkByte ClassifyGbk(std::uint8_t b) {
    if (b < 0x7F) {
        return GbkByte::Single;
    }
    if (b == 0x80) {
        return GbkByte::Euro;
    }
    if (b == 0xFF) {
        return GbkByte::Unmapped;
    }
    return GbkByte::Lead;
}

// A byte that stands for itself in a double-byte code page: shown as it is
// and typed through the ANSI code page. Without typing, the whole run of such
// bytes from p on is widened at once. Moves p and count past what it took.
// Inlined: the decoding loops are the receive path's hottest code.
template <bool kTyping>
[[gnu::always_inline]] inline void DecodeSingleByte(const std::uint8_t* block, std::size_t n,
                                                    std::size_t& p, std::size_t& count,
                                                    char16_t* units,
                                                    const KeyboardOutput& keyboard) {
    if constexpr (!kTyping) {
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
    if constexpr (kTyping) {
        TypeAnsiByte(keyboard.injector, b, keyboard.ansiCodePage);
    }
}

template <bool kTyping>
Decoded DecodeGbk(const std::uint8_t* block, std::size_t n, bool keepCut,
                  const KeyboardOutput& keyboard, char16_t* units) {
    const PairDecoder pair(kCodePage936);
    std::size_t count = 0;
    std::size_t p = 0;
    while (p < n) {
        const std::uint8_t b = block[p];
        switch (ClassifyGbk(b)) {
            case GbkByte::Single:
                DecodeSingleByte<kTyping>(block, n, p, count, units, keyboard);
                break;
            case GbkByte::Euro:
            case GbkByte::Unmapped: {
                // Typed as the character shown: through the ANSI code page
                // 0x80 would be whatever that code page makes of it.
                const char16_t u =
                    b == 0x80 ? kCodePage936.singleBytes[0x80] : kCodePage936.defaultUnit;
                units[count++] = u;
                if constexpr (kTyping) {
                    TypeUnicodeUnit(keyboard.injector, u);
                }
                ++p;
                break;
            }
            case GbkByte::Lead:
                // Chinese text is mostly pairs in a row; they keep to this loop.
                while (p + 1 < n && ClassifyGbk(block[p]) == GbkByte::Lead) {
                    const char16_t u = pair(block[p], block[p + 1]);
                    units[count++] = u;
                    if constexpr (kTyping) {
                        TypeUnicodeUnit(keyboard.injector, u);
                    }
                    p += 2;
                }
                // A lead completed by the zero past the block gives the
                // default '?', as does a pair 936 does not have.
                if (p + 1 == n && ClassifyGbk(block[p]) == GbkByte::Lead) {
                    if (keepCut) {
                        return {count, p};
                    }
                    const char16_t u = pair(block[p], 0);
                    units[count++] = u;
                    if constexpr (kTyping) {
                        TypeUnicodeUnit(keyboard.injector, u);
                    }
                    p += 2;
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

template <bool kTyping>
Decoded DecodeShiftJis(const std::uint8_t* block, std::size_t n, bool keepCut,
                       const KeyboardOutput& keyboard, char16_t* units) {
    const PairDecoder pair(kCodePage932);
    std::size_t count = 0;
    std::size_t p = 0;
    while (p < n) {
        const std::uint8_t b = block[p];
        switch (kShiftJisBytes[b]) {
            case ShiftJisByte::Single:
                DecodeSingleByte<kTyping>(block, n, p, count, units, keyboard);
                break;
            case ShiftJisByte::Katakana: {
                // Half-width katakana by arithmetic: U+FF61 to U+FF9F.
                const char16_t u = char16_t(b + 0xFEC0);
                units[count++] = u;
                if constexpr (kTyping) {
                    TypeUnicodeUnit(keyboard.injector, u);
                }
                ++p;
                break;
            }
            case ShiftJisByte::Lead: {
                if (p + 1 >= n && keepCut) {
                    return {count, p};
                }
                const std::uint8_t trail = p + 1 < n ? block[p + 1] : 0;
                const char16_t u = pair(b, trail);
                units[count++] = u;
                if constexpr (kTyping) {
                    TypeUnicodeUnit(keyboard.injector, u);
                }
                p += 2;
                break;
            }
            case ShiftJisByte::Nothing:
                ++p;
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

template <bool kTyping>
Decoded DecodeSingleByteCodePage(const std::uint8_t* block, std::size_t n,
                                 const CodePageTable& table, const KeyboardOutput& keyboard,
                                 char16_t* units) {
    const char16_t* const singleBytes = table.singleBytes;
    std::size_t p = 0;
    if constexpr (!kTyping) {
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
        if constexpr (kTyping) {
            TypeCodePageByte(keyboard.injector, block[p], table.codePage);
        }
    }
    return {n, n};
}

template <bool kTyping>
Decoded Decode(const std::uint8_t* block, std::size_t n, EncodingIndex encoding, bool keepCut,
               const KeyboardOutput& keyboard, char16_t* units) {
    switch (encoding) {
        case ENCODING_ASCII:
            return DecodeAscii<kTyping>(block, n, keyboard, units);
        case ENCODING_UTF16_LE:
            return DecodeUtf16<kTyping, false>(block, n, keepCut, keyboard, units);
        case ENCODING_UTF16_BE:
            return DecodeUtf16<kTyping, true>(block, n, keepCut, keyboard, units);
        case ENCODING_UTF8:
            return DecodeUtf8<kTyping>(block, n, keepCut, keyboard, units);
        case ENCODING_GBK:
            return DecodeGbk<kTyping>(block, n, keepCut, keyboard, units);
        case ENCODING_SHIFT_JIS:
            return DecodeShiftJis<kTyping>(block, n, keepCut, keyboard, units);
        case ENCODING_THAI:
            return DecodeSingleByteCodePage<kTyping>(block, n, kCodePage874, keyboard, units);
        case ENCODING_WESTERN:
            return DecodeSingleByteCodePage<kTyping>(block, n, kCodePage1252, keyboard, units);
        default:
            return {0, n};
    }
}

Decoded Decode(const std::uint8_t* block, std::size_t n, EncodingIndex encoding,
               bool keyboardOutput, bool keepCut, const KeyboardOutput& keyboard, char16_t* units) {
    return keyboardOutput ? Decode<true>(block, n, encoding, keepCut, keyboard, units)
                          : Decode<false>(block, n, encoding, keepCut, keyboard, units);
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
        // Complete the kept character with the first bytes of this block, and
        // decode it on its own: it is one step of the decoder.
        std::uint8_t joined[4];
        const std::size_t kept = cut.count;
        const std::size_t length = CharacterLength(encoding, cut.bytes[0]);
        const std::size_t taken = std::min(length - kept, n);
        std::copy_n(cut.bytes.begin(), kept, joined);
        std::copy_n(block, taken, joined + kept);
        if (kept + taken < length) {
            std::copy_n(joined, kept + taken, cut.bytes.begin());
            cut.count = std::uint8_t(kept + taken);
            return count;
        }
        cut.count = 0;
        count +=
            Decode(joined, length, encoding, keyboardOutput, false, keyboard, units + count).units;
        block += taken;
        n -= taken;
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
