#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Pieces of memory of one size, carved from slabs mapped with every page
// already resident. Received text fills a fresh page every block or so, and
// the first touch of a fresh page costs more than copying the text into it;
// mapped ahead, the pages come in one call to the system a slab. Slabs are
// small at first; once the text is large they are single huge pages, which
// the system makes resident at once and translates with one entry. At most
// one slab is resident ahead of the pieces handed out.
class ResidentSlabs {
public:
    // pieceBytes: whole pages, dividing 256 KiB.
    explicit ResidentSlabs(std::size_t pieceBytes);
    ~ResidentSlabs();
    ResidentSlabs(const ResidentSlabs&) = delete;
    ResidentSlabs& operator=(const ResidentSlabs&) = delete;

    // A piece, not zeroed. Throws std::bad_alloc when the system has no
    // memory for a new slab.
    std::uint8_t* Take();
    // Gives the pages of a piece no longer needed back to the system; the
    // piece is not handed out again.
    void Release(std::uint8_t* piece);
    // Unmaps every slab; all pieces handed out are gone.
    void Clear();

private:
    struct Slab {
        std::uint8_t* base;
        std::size_t bytes;
    };

    static Slab Map(std::size_t bytes, bool huge);

    std::size_t m_pieceBytes;
    std::vector<Slab> m_slabs;
    std::size_t m_usedInLast = 0;  // bytes of the last slab handed out
};
