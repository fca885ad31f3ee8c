#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "exchange/KeyboardOutput.h"
#include "settings/MainWindowSettings.h"

// The largest block one receive notification reads.
inline constexpr std::size_t kMaxBlockSize = 4096;

// Turns one received block of n bytes into UTF-16 units with the encoding
// (see Encodings.h). While keyboardOutput is on, each character is typed
// through keyboard.injector as soon as it is decoded, before the next one.
//
// Writes at most n units to `units`, which must have room for n; the caller
// adds the terminating zero. Returns the number written. Bytes at position n
// and beyond read as zero, and the block is never read past its n bytes.
// Nothing is kept between blocks: a character cut by the end of the block is
// completed with zero bytes.
std::size_t DecodeReceivedBlock(const std::uint8_t* block, std::size_t n, EncodingIndex encoding,
                                bool keyboardOutput, const KeyboardOutput& keyboard,
                                char16_t* units);

// The same, returning the units as a string.
std::u16string DecodeReceivedBlock(const std::uint8_t* block, std::size_t n, EncodingIndex encoding,
                                   bool keyboardOutput, const KeyboardOutput& keyboard);
