/*
 * Splits appended text at chunk boundaries and stores each piece in one byte a unit where it can.
 * The first piece with a wider unit makes Widen move that chunk, and no other, to two bytes a
 * unit, where it stays until clear. CopyTo reads both forms back as UTF-16.
 */
#include "exchange/received/CompactUnits.h"

#include <algorithm>

namespace {

// Whether every unit is below U+0100. Looks at all of them, without stopping
// early, so that the compiler can check many at once.
bool AllNarrow(std::u16string_view units) {
    char16_t high = 0;
    for (const char16_t unit : units) {
        // A bit above the low eight in one unit stays set: 0x41 | 0x3A9 is 0x3E9, which is above
        // 0xFF.
        high |= unit;
    }
    return high <= 0xFF;
}

}  // namespace

CompactUnits::CompactUnits() : m_narrowSlabs(kChunkSize) {}

void CompactUnits::append(std::u16string_view units) {
    while (!units.empty()) {
        const std::size_t offset = m_size & kOffsetMask;
        if (offset == 0 && (m_size >> kChunkBits) == m_chunks.size()) {
            m_chunks.reserve(m_chunks.size() + 1);  // so that a chunk taken is never lost
            m_chunks.push_back({m_narrowSlabs.Take(), {}});
        }
        Chunk& chunk = m_chunks.back();
        const std::size_t length = std::min(units.size(), kChunkSize - offset);
        const std::u16string_view run = units.substr(0, length);
        if (chunk.narrow && !AllNarrow(run)) {
            Widen(chunk, offset);
        }
        if (chunk.wide) {
            std::copy(run.begin(), run.end(), chunk.wide.get() + offset);
        } else {
            std::transform(run.begin(), run.end(), chunk.narrow + offset,
                           [](char16_t u) { return std::uint8_t(u); });
        }
        m_size += length;
        units.remove_prefix(length);
    }
}

void CompactUnits::Widen(Chunk& chunk, std::size_t used) {
    chunk.wide.reset(new char16_t[kChunkSize]);
    // Only the units before the current piece are stored so far; append then writes the piece
    // itself into the wide array.
    std::copy_n(chunk.narrow, used, chunk.wide.get());
    m_narrowSlabs.Release(chunk.narrow);
    chunk.narrow = nullptr;
}

void CompactUnits::clear() {
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_narrowSlabs.Clear();
    m_size = 0;
}

void CompactUnits::CopyTo(std::size_t begin, std::size_t end, char16_t* out) const {
    while (begin < end) {
        const Chunk& chunk = m_chunks[begin >> kChunkBits];
        const std::size_t offset = begin & kOffsetMask;
        // Copying [65530, 65540) takes 6 units from chunk 0, then 4 from chunk 1.
        const std::size_t length = std::min(end - begin, kChunkSize - offset);
        if (chunk.wide) {
            out = std::copy_n(chunk.wide.get() + offset, length, out);
        } else {
            out = std::copy_n(chunk.narrow + offset, length, out);
        }
        begin += length;
    }
}
