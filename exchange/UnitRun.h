#pragma once

#include <cstdint>
#include <cstring>

// Eight UTF-16 units looked at together, in the compiler's vector types: one
// instruction per comparison where the processor has vector registers, plain
// code where it has none. Compare with plain integer constants (',' rather
// than u',').
using UnitRun = std::uint16_t __attribute__((vector_size(16)));
using UnitRunBytes = std::uint8_t __attribute__((vector_size(8)));
inline constexpr std::size_t kUnitRunSize = 8;

inline UnitRun LoadUnitRun(const char16_t* at) {
    UnitRun run;
    std::memcpy(&run, at, sizeof run);
    return run;
}

// Whether any unit's comparison in mask held.
template <typename Mask>
bool AnyInRun(Mask mask) {
    static_assert(sizeof(Mask) == 16);
    std::uint64_t halves[2];
    std::memcpy(halves, &mask, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

// Writes the low byte of each unit at out.
inline void StoreUnitRunBytes(UnitRun run, char* out) {
    const UnitRunBytes bytes = __builtin_convertvector(run, UnitRunBytes);
    std::memcpy(out, &bytes, sizeof bytes);
}
