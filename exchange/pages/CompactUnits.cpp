/*
 * Stores UTF-16 text in chunks of equal size, so that the high bits of a position pick the chunk
 * and the low 16 the offset in it. Appending fills the last chunk and starts another once that is
 * full; only the chunk being filled is ever widened. A chunk holds one of its two arrays at a
 * time, and readers tell which by testing the wide one.
 */
#include "exchange/pages/CompactUnits.h"

#include <algorithm>

void CompactUnits::append(std::u16string_view units) {
    while (!units.empty()) {
        const std::size_t offset = m_size & kOffsetMask;
        // With 65536 units stored the offset is 0 and the shift gives 1, the number of chunks
        // held, so a second one is added.
        if (offset == 0 && (m_size >> kChunkBits) == m_chunks.size()) {
            // Not zeroed: pages of the chunk become resident only as text reaches them.
            m_chunks.push_back({std::unique_ptr<std::uint8_t[]>(new std::uint8_t[kChunkSize]), {}});
        }
        Chunk& chunk = m_chunks.back();
        const std::size_t length = std::min(units.size(), kChunkSize - offset);
        const std::u16string_view run = units.substr(0, length);
        if (chunk.narrow &&
            std::any_of(run.begin(), run.end(), [](char16_t u) { return u > 0xFF; })) {
            Widen(chunk, offset);
        }
        if (chunk.wide) {
            std::copy(run.begin(), run.end(), chunk.wide.get() + offset);
        } else {
            std::transform(run.begin(), run.end(), chunk.narrow.get() + offset,
                           [](char16_t u) { return std::uint8_t(u); });
        }
        m_size += length;
        units.remove_prefix(length);
    }
}

void CompactUnits::Widen(Chunk& chunk, std::size_t used) {
    // Allocated before the narrow array is released, so a failed allocation leaves the chunk as it
    // was.
    chunk.wide.reset(new char16_t[kChunkSize]);
    std::copy_n(chunk.narrow.get(), used, chunk.wide.get());
    chunk.narrow.reset();
}

void CompactUnits::clear() {
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_size = 0;
}

void CompactUnits::CopyTo(std::size_t begin, std::size_t end, char16_t* out) const {
    while (begin < end) {
        const Chunk& chunk = m_chunks[begin >> kChunkBits];
        const std::size_t offset = begin & kOffsetMask;
        const std::size_t length = std::min(end - begin, kChunkSize - offset);
        if (chunk.wide) {
            out = std::copy_n(chunk.wide.get() + offset, length, out);
        } else {
            out = std::copy_n(chunk.narrow.get() + offset, length, out);
        }
        begin += length;
    }
}
