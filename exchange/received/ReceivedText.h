#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/received/CompactUnits.h"

// Everything received since the last Clear, exactly as decoded, line breaks
// and all. It only grows, for days, to hundreds of MB: it takes one or two
// bytes a unit, and an append costs only what it adds.
class ReceivedText {
public:
    void Append(std::u16string_view text) { m_units.append(text); }
    void Clear();

    std::size_t Size() const { return m_units.size(); }
    char16_t At(std::size_t pos) const { return m_units[pos]; }
    // Copies the units [begin, end) to out, which has room for them.
    void CopyTo(std::size_t begin, std::size_t end, char16_t* out) const {
        m_units.CopyTo(begin, end, out);
    }
    // The units from pos on while they are stored one byte each (all below
    // U+0100), up to runEnd; null when the unit at pos is not.
    const std::uint8_t* NarrowRun(std::size_t pos, std::size_t& runEnd) const {
        return m_units.NarrowRun(pos, runEnd);
    }
    std::u16string Substring(std::size_t begin, std::size_t end) const;
    std::u16string ToString() const { return Substring(0, Size()); }

    // Changes on every Clear, so that a view can tell a text that was cleared
    // and refilled from one that merely grew.
    std::uint64_t Generation() const { return m_generation; }

private:
    CompactUnits m_units;
    std::uint64_t m_generation = 0;
};
