#include "exchange/DecodeReceivedBlock.h"

#include <algorithm>

#include "exchange/Encodings.h"

// The decoders' steps, in the order they have always been laid out: the speed
// of the hottest loops moves with their placement. Unicode first,
#include "exchange/DecodeUnicodeSteps.h"
// then the code pages.
#include "exchange/DecodeDoubleByteSteps.h"
#include "exchange/DecodeSingleByteSteps.h"

namespace {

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
