#pragma once

#include <cstdint>

// 0 to 7, in the order of the Encoding menu.
using EncodingIndex = std::uint32_t;

// The rows of the Encoding menu, in its order; the value is the stored
// app_Encoding. Any other value decodes nothing.
enum : EncodingIndex {
    ENCODING_ASCII = 0,
    ENCODING_UTF16_LE = 1,
    ENCODING_UTF16_BE = 2,
    ENCODING_UTF8 = 3,
    ENCODING_GBK = 4,
    ENCODING_SHIFT_JIS = 5,
    ENCODING_THAI = 6,
    ENCODING_WESTERN = 7,
};

inline constexpr std::uint32_t CP_THAI = 874;
inline constexpr std::uint32_t CP_SHIFT_JIS = 932;
inline constexpr std::uint32_t CP_GBK = 936;
inline constexpr std::uint32_t CP_WESTERN = 1252;
