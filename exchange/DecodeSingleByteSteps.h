#pragma once

// The steps of the single-byte code pages, Thai (874) and Western (1252).
// Only DecodeReceivedBlock.cpp includes this. Its functions are the
// decoder's own, in that one translation unit, so that they inline into its
// loops as if written there.

#include <cstring>

#include "exchange/CodePages.h"
#include "exchange/DecodeSteps.h"

namespace {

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

}  // namespace
