#include "exchange/received/ResidentSlabs.h"

#include <sys/mman.h>

#include <cassert>
#include <new>

namespace {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kSmallSlabBytes = 256 * kKiB;
constexpr std::size_t kHugeSlabBytes = 2048 * kKiB;  // one huge page
// Small slabs until they hold this much, so that a short text is not held in
// a huge page mostly empty: past it, a huge slab ahead is at most a quarter
// of what is held.
constexpr std::size_t kSmallSlabsFirst = 32;

}  // namespace

ResidentSlabs::ResidentSlabs(std::size_t pieceBytes) : m_pieceBytes(pieceBytes) {
    assert(pieceBytes > 0 && kSmallSlabBytes % pieceBytes == 0);
}

ResidentSlabs::~ResidentSlabs() {
    Clear();
}

ResidentSlabs::Slab ResidentSlabs::Map(std::size_t bytes, bool huge) {
    if (!huge) {
        void* slab = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (slab == MAP_FAILED) {
            throw std::bad_alloc();
        }
        return {static_cast<std::uint8_t*>(slab), bytes};
    }
    // A huge page needs an address that is a multiple of its size: twice the
    // size is mapped and what lies outside the aligned part unmapped again.
    void* mapped =
        ::mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    auto* const raw = static_cast<std::uint8_t*>(mapped);
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(raw);
    auto* const base = raw + ((bytes - address % bytes) % bytes);
    if (base > raw) {
        ::munmap(raw, std::size_t(base - raw));
    }
    ::munmap(base + bytes, std::size_t(raw + 2 * bytes - (base + bytes)));
    // Both only advise: without huge pages the slab is made of small ones,
    // and pages not populated now come in on first touch.
    ::madvise(base, bytes, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    ::madvise(base, bytes, MADV_POPULATE_WRITE);
#endif
    return {base, bytes};
}

std::uint8_t* ResidentSlabs::Take() {
    if (m_slabs.empty() || m_usedInLast == m_slabs.back().bytes) {
        m_slabs.reserve(m_slabs.size() + 1);  // so that a slab mapped is never lost
        const bool huge = m_slabs.size() >= kSmallSlabsFirst;
        m_slabs.push_back(Map(huge ? kHugeSlabBytes : kSmallSlabBytes, huge));
        m_usedInLast = 0;
    }
    std::uint8_t* piece = m_slabs.back().base + m_usedInLast;
    m_usedInLast += m_pieceBytes;
    return piece;
}

void ResidentSlabs::Release(std::uint8_t* piece) {
    // Pieces are whole pages, so nothing else shares the ones given back.
    ::madvise(piece, m_pieceBytes, MADV_DONTNEED);
}

void ResidentSlabs::Clear() {
    for (const Slab& slab : m_slabs) {
        ::munmap(slab.base, slab.bytes);
    }
    m_slabs.clear();
    m_slabs.shrink_to_fit();
    m_usedInLast = 0;
}
