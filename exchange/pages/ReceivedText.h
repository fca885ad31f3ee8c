#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/pages/ChunkedArray.h"
#include "exchange/pages/CompactUnits.h"

// Everything received since the last Clear, exactly as decoded, and where its
// lines start. It only grows, for days, to hundreds of MB: it takes one or two
// bytes a unit plus 8 bytes a line, and an append costs only what it adds.
//
// A line ends at CR LF, at a lone LF and at a lone CR, whatever mix the
// devices send; a CR LF split over two appends is still one break. There is
// always at least one line, and the last one has no break.
class ReceivedText {
public:
    ReceivedText();

    void Append(std::u16string_view text);
    void Clear();

    std::size_t Size() const { return m_units.size(); }
    char16_t At(std::size_t pos) const { return m_units[pos]; }
    // Copies the units [begin, end) to out, which has room for them.
    void CopyTo(std::size_t begin, std::size_t end, char16_t* out) const;
    std::u16string Substring(std::size_t begin, std::size_t end) const;
    std::u16string ToString() const { return Substring(0, Size()); }

    std::size_t LineCount() const { return m_lineStarts.size(); }
    std::size_t LineStart(std::size_t line) const { return m_lineStarts[line]; }
    // Where the line's text stops, before its break.
    std::size_t LineEnd(std::size_t line) const;

    // Changes on every Clear, so that a view can tell a text that was cleared
    // and refilled from one that merely grew.
    std::uint64_t Generation() const { return m_generation; }

private:
    CompactUnits m_units;
    ChunkedArray<std::uint64_t, 14> m_lineStarts;
    std::uint64_t m_generation = 0;
};
