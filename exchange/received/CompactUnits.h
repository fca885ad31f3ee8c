#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "exchange/received/ResidentSlabs.h"

// UTF-16 units in chunks of 64 Ki. A chunk takes one byte a unit while all of
// its units are below U+0100, as almost everything scanners send is, and two
// bytes a unit from the first one that is not. Received text piles up for
// days: this halves the memory it holds and the fresh pages each block
// touches. Growing never moves what is stored.
class CompactUnits {
public:
    CompactUnits();

    std::size_t size() const { return m_size; }

    char16_t operator[](std::size_t i) const {
        const Chunk& chunk = m_chunks[i >> kChunkBits];
        const std::size_t offset = i & kOffsetMask;
        return chunk.wide ? chunk.wide[offset] : chunk.narrow[offset];
    }

    void append(std::u16string_view units);
    void clear();
    // Copies [begin, end) to out, which has room for them.
    void CopyTo(std::size_t begin, std::size_t end, char16_t* out) const;

    // The units from pos on, one byte each, when they are all below U+0100
    // and stored so; runEnd is where the run ends (at most size()). Null
    // when the unit at pos is stored in two bytes.
    const std::uint8_t* NarrowRun(std::size_t pos, std::size_t& runEnd) const {
        const Chunk& chunk = m_chunks[pos >> kChunkBits];
        if (!chunk.narrow) {
            return nullptr;
        }
        runEnd = std::min(m_size, (pos | kOffsetMask) + 1);
        return chunk.narrow + (pos & kOffsetMask);
    }

private:
    static constexpr std::size_t kChunkBits = 16;
    static constexpr std::size_t kChunkSize = std::size_t{1} << kChunkBits;
    static constexpr std::size_t kOffsetMask = kChunkSize - 1;

    struct Chunk {
        std::uint8_t* narrow;  // in m_narrowSlabs; null once wide
        std::unique_ptr<char16_t[]> wide;
    };

    void Widen(Chunk& chunk, std::size_t used);

    ResidentSlabs m_narrowSlabs;
    std::vector<Chunk> m_chunks;
    std::size_t m_size = 0;
};
