#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Which bytes a run of plain bytes, each giving the unit of its own value,
// may hold.
enum class PlainBytes {
    NotDel,     // any byte but 0x7F (the ASCII encoding, which drops 0x7F)
    Below0x80,  // ASCII proper (UTF-8, and the single-byte code pages)
    Below0x7F,  // GBK and Shift-JIS, where 0x7F starts something else
};

// Widens the run of plain bytes at the start of `in` to units, sixteen bytes
// at a time, and returns its length (0 when the first byte is not plain, or
// fewer than sixteen bytes are left). Text that is mostly ASCII then costs a
// fraction of the byte-wise path, which takes over where the run ends.
//
// It may write up to sixteen units past the run, never past `left` units:
// `out` must have room for `left` units, and the caller overwrites them as it
// goes on.
template <PlainBytes kPlain>
inline std::size_t WidenPlainRun(const std::uint8_t* in, std::size_t left, char16_t* out) {
    std::size_t done = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i del = _mm_set1_epi8(0x7F);
    while (left - done >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
        unsigned rejected = 0;
        if constexpr (kPlain != PlainBytes::Below0x80) {
            rejected |= unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, del)));
        }
        if constexpr (kPlain != PlainBytes::NotDel) {
            rejected |= unsigned(_mm_movemask_epi8(bytes));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done + 8),
                         _mm_unpackhi_epi8(bytes, zero));
        if (rejected != 0) {
            return done + std::size_t(__builtin_ctz(rejected));
        }
        done += 16;
    }
#else
    (void)in;
    (void)left;
    (void)out;
#endif
    return done;
}
