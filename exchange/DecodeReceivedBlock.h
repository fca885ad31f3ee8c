#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "exchange/Encodings.h"
#include "exchange/KeyboardOutput.h"

// The largest block one receive notification reads.
inline constexpr std::size_t kMaxBlockSize = 4096;

// The most bytes of one character that the end of a block can cut off: all
// but the last of a four-byte UTF-8 sequence.
inline constexpr std::size_t kMaxCutBytes = 3;

// What a connection's last block ended in the middle of: the bytes of that
// character so far, and the encoding they came in. The connection keeps it
// from one block to the next, so that a character cut by the device's own
// writes, by the network or by the read size is still decoded whole.
struct CutCharacter {
    std::array<std::uint8_t, kMaxCutBytes> bytes{};
    std::uint8_t count = 0;
    EncodingIndex encoding = 0;
};

// Turns one received block of n bytes into UTF-16 units with the encoding
// (see Encodings.h). While keyboardOutput is on, each character is handed to
// keyboard.injector as soon as it is decoded, before the next one.
//
// Writes at most n units to `units`, which must have room for n; the caller
// adds the terminating zero. Returns the number written. The block is never
// read past its n bytes.
//
// Malformed bytes never take the byte after them: a multi-byte character
// takes a following byte only when it is one that can go on that character
// (a UTF-8 continuation byte, a trail byte of code page 936 or 932); when it
// is not, the bytes taken so far give one unit, U+FFFD in UTF-8 or the code
// page's unit for a pair it does not map, and decoding goes on at that byte.
// Nothing is kept between blocks: a character cut by the end of the block
// gives that same unit (U+FFFD for the odd byte of UTF-16), never a
// character completed with zero bits.
std::size_t DecodeReceivedBlock(const std::uint8_t* block, std::size_t n, EncodingIndex encoding,
                                bool keyboardOutput, const KeyboardOutput& keyboard,
                                char16_t* units);

// The same, returning the units as a string.
std::u16string DecodeReceivedBlock(const std::uint8_t* block, std::size_t n, EncodingIndex encoding,
                                   bool keyboardOutput, const KeyboardOutput& keyboard);

// The same for a block of one connection. A character that the connection's
// last block cut is decoded first, with as many of the first bytes of this
// one as go on it; a character that this block cuts is kept in `cut` instead
// of decoded. When
// the encoding has changed since, the kept bytes are decoded in the encoding
// they came in, as a character cut at the end of a block, before the block.
// Text that no block border cuts comes out exactly as from the form above.
//
// `units` must have room for n + kMaxCutBytes.
std::size_t DecodeReceivedBlock(CutCharacter& cut, const std::uint8_t* block, std::size_t n,
                                EncodingIndex encoding, bool keyboardOutput,
                                const KeyboardOutput& keyboard, char16_t* units);

std::u16string DecodeReceivedBlock(CutCharacter& cut, const std::uint8_t* block, std::size_t n,
                                   EncodingIndex encoding, bool keyboardOutput,
                                   const KeyboardOutput& keyboard);

// For a connection that has ended: the bytes of a character it never
// finished are decoded as a character cut at the end of a block (U+FFFD, or
// the code page's unit for a pair it does not map), so that nothing received
// is dropped unseen; `cut` is left empty. `units` must have
// room for kMaxCutBytes.
std::size_t DecodeCutCharacter(CutCharacter& cut, bool keyboardOutput,
                               const KeyboardOutput& keyboard, char16_t* units);

std::u16string DecodeCutCharacter(CutCharacter& cut, bool keyboardOutput,
                                  const KeyboardOutput& keyboard);

// Where one step of the decoder ended: after how many bytes of the block, and
// after how many units. A step reads one character, or the bytes of one that
// is malformed, and writes the units that it gives (none to two).
struct DecodeStepEnd {
    std::size_t bytes;
    std::size_t units;
    friend bool operator==(const DecodeStepEnd&, const DecodeStepEnd&) = default;
};

// For the tests and the fuzz target: decodes as the first form does with
// keyboard output on, and lists where each step ended, in order, so that
// they can see that every byte is read by exactly one step.
std::size_t DecodeReceivedBlockSteps(const std::uint8_t* block, std::size_t n,
                                     EncodingIndex encoding, const KeyboardOutput& keyboard,
                                     char16_t* units, std::vector<DecodeStepEnd>& steps);
