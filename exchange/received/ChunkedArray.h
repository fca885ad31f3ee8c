#pragma once

#include <cassert>
#include <cstddef>
#include <memory>
#include <vector>

// A growable array in fixed-size chunks. Growing never moves or copies what is
// already stored, so appending costs the same at 1 MB as at 256 MB, and the
// memory held is the elements plus at most one partly used chunk: no doubling
// reserve. Chunks are left uninitialised until written, so untouched pages of
// the last chunk are never made resident.
template <typename T, std::size_t ChunkBits>
class ChunkedArray {
public:
    static constexpr std::size_t kChunkSize = std::size_t{1} << ChunkBits;

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    const T& operator[](std::size_t i) const {
        assert(i < m_size);
        return m_chunks[i >> ChunkBits][i & (kChunkSize - 1)];
    }
    T& operator[](std::size_t i) {
        assert(i < m_size);
        return m_chunks[i >> ChunkBits][i & (kChunkSize - 1)];
    }
    const T& back() const { return (*this)[m_size - 1]; }
    T& back() { return (*this)[m_size - 1]; }

    void push_back(T value) {
        if ((m_size >> ChunkBits) == m_chunks.size()) {
            m_chunks.push_back(std::unique_ptr<T[]>(new T[kChunkSize]));  // not zeroed
        }
        m_chunks[m_size >> ChunkBits][m_size & (kChunkSize - 1)] = value;
        ++m_size;
    }

    // Keeps the emptied chunk: a pop is usually followed by a push.
    void pop_back() {
        assert(m_size > 0);
        --m_size;
    }

    void clear() {
        m_chunks.clear();
        m_chunks.shrink_to_fit();
        m_size = 0;
    }

private:
    std::vector<std::unique_ptr<T[]>> m_chunks;
    std::size_t m_size = 0;
};
