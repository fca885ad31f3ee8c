#pragma once

// Shared by the decoder's tests and its fuzz target.

#include <cstdint>
#include <string>
#include <vector>

#include "exchange/DecodeReceivedBlock.h"
#include "exchange/Encodings.h"

namespace decode_steps {

inline bool IsUtf8Continuation(std::uint8_t b) {
    return b >= 0x80 && b <= 0xBF;
}

inline bool IsGbkLead(std::uint8_t b) {
    return b >= 0x81 && b <= 0xFE;
}

// Code page 936: 0x40 to 0x7E and 0x80 to 0xFE.
inline bool IsGbkTrail(std::uint8_t b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
}

inline bool IsShiftJisLead(std::uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEA) || b == 0xED || b == 0xEE ||
           (b >= 0xF0 && b <= 0xFC);
}

// Code page 932: 0x40 to 0x7E and 0x80 to 0xFC.
inline bool IsShiftJisTrail(std::uint8_t b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// The bytes that the Part drops on purpose: neither shown nor typed.
inline bool GivesNothing(EncodingIndex encoding, std::uint8_t b) {
    if (encoding == ENCODING_ASCII) {
        return b == 0x7F;
    }
    if (encoding == ENCODING_SHIFT_JIS) {
        return b == 0x7F || b == 0x80 || b == 0xA0 || b == 0xEB || b == 0xEC || b == 0xEF ||
               b >= 0xFD;
    }
    return false;
}

inline std::string Hex(std::uint8_t b) {
    const char* digits = "0123456789ABCDEF";
    return {digits[b >> 4], digits[b & 0xF]};
}

}  // namespace decode_steps

// Checks the steps that DecodeReceivedBlockSteps noted for a block against
// the units it wrote: every byte is read by exactly one step, in order (no
// unit comes from a byte that a later step reads again, and no byte is
// skipped); only the bytes the Part drops on purpose give no unit; and each
// step is one of the decoder's: a malformed character ends right before a
// byte that cannot go on it, or at the end of the block, and gives the unit
// for malformed input. Returns what is wrong, or nothing.
inline std::string CheckDecodeSteps(const std::uint8_t* block, std::size_t n,
                                    EncodingIndex encoding, const char16_t* units,
                                    std::size_t count, const std::vector<DecodeStepEnd>& steps) {
    using namespace decode_steps;
    if (encoding > ENCODING_WESTERN) {
        return steps.empty() && count == 0 ? "" : "an unknown encoding gave something";
    }
    std::size_t at = 0;
    std::size_t unitsAt = 0;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const std::string where = "step " + std::to_string(k) + " at byte " + std::to_string(at);
        const DecodeStepEnd end = steps[k];
        if (end.bytes <= at || end.bytes > n) {
            return where + ": ends at byte " + std::to_string(end.bytes);
        }
        if (end.units < unitsAt || end.units > count) {
            return where + ": ends at unit " + std::to_string(end.units);
        }
        const std::size_t length = end.bytes - at;
        const std::size_t written = end.units - unitsAt;
        const std::uint8_t lead = block[at];
        const bool atEnd = end.bytes == n;
        const std::uint8_t next = atEnd ? 0 : block[end.bytes];
        if (written > length) {
            return where + ": more units than bytes";
        }
        if ((written == 0) != (length == 1 && GivesNothing(encoding, lead))) {
            return where + ": byte " + Hex(lead) + " gives " + std::to_string(written) + " units";
        }
        bool sound = true;
        switch (encoding) {
            case ENCODING_UTF16_LE:
            case ENCODING_UTF16_BE:
                // A unit, or the odd last byte alone.
                sound = written == 1 &&
                        (length == 2 || (length == 1 && atEnd && units[unitsAt] == u'\uFFFD'));
                break;
            case ENCODING_UTF8: {
                if (lead < 0xC0) {
                    sound = length == 1;
                    break;
                }
                const std::size_t full = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
                for (std::size_t i = 1; i < length; ++i) {
                    sound = sound && IsUtf8Continuation(block[at + i]);
                }
                if (length < full) {
                    // Cut short only by a byte that cannot go on it.
                    sound = sound && written == 1 && units[unitsAt] == u'\uFFFD' &&
                            (atEnd || !IsUtf8Continuation(next));
                } else {
                    sound = sound && length == full;
                }
                break;
            }
            case ENCODING_GBK:
            case ENCODING_SHIFT_JIS: {
                const bool gbk = encoding == ENCODING_GBK;
                const bool isLead = gbk ? IsGbkLead(lead) : IsShiftJisLead(lead);
                if (!isLead) {
                    sound = length == 1;
                    break;
                }
                const auto isTrail = gbk ? IsGbkTrail : IsShiftJisTrail;
                const char16_t unmapped = gbk ? u'?' : u'\u30FB';
                sound = (length == 2 && isTrail(block[at + 1])) ||
                        (length == 1 && written == 1 && units[unitsAt] == unmapped &&
                         (atEnd || !isTrail(next)));
                break;
            }
            default:
                sound = length == 1;
                break;
        }
        if (!sound) {
            std::string bytes;
            for (std::size_t i = 0; i < length; ++i) {
                bytes += Hex(block[at + i]) + " ";
            }
            return where + ": the step " + bytes + "is not one of the decoder's";
        }
        at = end.bytes;
        unitsAt = end.units;
    }
    if (at != n) {
        return "the steps end at byte " + std::to_string(at) + " of " + std::to_string(n);
    }
    if (unitsAt != count) {
        return "the steps end at unit " + std::to_string(unitsAt) + " of " + std::to_string(count);
    }
    return "";
}
