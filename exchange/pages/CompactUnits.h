#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// UTF-16 units in chunks of 64 Ki. A chunk takes one byte a unit while all of
// its units are below U+0100, as almost everything scanners send is, and two
// bytes a unit from the first one that is not. Received text piles up for
// days: this halves the memory it holds and the fresh pages each block
// touches. Growing never moves what is stored.
class CompactUnits {
public:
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

private:
    static constexpr std::size_t kChunkBits = 16;
    static constexpr std::size_t kChunkSize = std::size_t{1} << kChunkBits;
    static constexpr std::size_t kOffsetMask = kChunkSize - 1;

    struct Chunk {
        std::unique_ptr<std::uint8_t[]> narrow;  // null once wide
        std::unique_ptr<char16_t[]> wide;
    };

    static void Widen(Chunk& chunk, std::size_t used);

    std::vector<Chunk> m_chunks;
    std::size_t m_size = 0;
};
