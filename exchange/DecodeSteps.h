#pragma once

// What every step of the decoders shares: how a decoder runs, what it
// returns, where its typed characters go.
// Only DecodeReceivedBlock.cpp includes this. Its functions are the
// decoder's own, in that one translation unit, so that they inline into its
// loops as if written there.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "exchange/DecodeReceivedBlock.h"
#include "exchange/KeyboardOutput.h"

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

}  // namespace
