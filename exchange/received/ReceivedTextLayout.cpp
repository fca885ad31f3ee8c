#include "exchange/received/ReceivedTextLayout.h"

#include <algorithm>
#include <cmath>

#include "exchange/received/ReceivedText.h"
#include "text/Utf16.h"

namespace {

// Only every so many rows' start is kept; a row between is found by wrapping
// forward from the one before it. A start for every row would cost more than
// the text itself when devices send short lines.
constexpr std::size_t kRowsPerCheckpoint = 32;

// Characters drawn over their neighbour take no width, so nothing else would
// end a row of them; a row stops at this many units all the same, so that
// drawing a row stays cheap whatever was received.
constexpr std::size_t kMaxRowUnits = 1024;

// One row being filled, a character at a time, up to the wrap width.
struct RowFill {
    std::size_t start;
    double width;
    std::size_t breakAt = start;  // after the row's last space; start when none
    double x = 0;
    std::size_t end = 0;  // where the row ends once Take says it is full

    // Takes the character [pos, next) of this advance, or ends the row before
    // it and returns false. hangs: a space that ends a word, which may stick
    // out past the edge rather than start the next row.
    bool Take(std::size_t pos, std::size_t next, bool space, bool hangs, double advance) {
        if (advance == 0) {
            // Drawn over the character before it, so never the start of a row.
            if (breakAt == pos && pos > start) {
                breakAt = next;
            }
            return true;
        }
        if (x + advance > width && pos > start && !hangs) {
            end = breakAt > start ? breakAt : pos;
            return false;
        }
        if (space) {
            breakAt = next;
        }
        x += advance;
        return true;
    }
};

}  // namespace

ReceivedTextLayout::ReceivedTextLayout(const ReceivedText& text,
                                       std::unique_ptr<CharAdvances> advances, double width)
    : m_text(text),
      m_advances(std::move(advances)),
      m_width(width),
      m_generation(text.Generation()) {}

bool ReceivedTextLayout::Stale() const {
    return m_text.Generation() != m_generation;
}

ReceivedTextLayout::Change ReceivedTextLayout::TakeIn() {
    const bool cleared = Stale();
    if (cleared) {
        m_generation = m_text.Generation();
        ForgetRows();
    } else if (m_rowCount > 0 && m_wrappedSize == m_text.Size()) {
        return Change::None;
    }
    WrapNewText();
    return cleared ? Change::Cleared : Change::Appended;
}

void ReceivedTextLayout::Rewrap(double width) {
    m_width = width;
    m_generation = m_text.Generation();
    ForgetRows();
    WrapNewText();
}

void ReceivedTextLayout::ForgetRows() {
    m_checkpoints.clear();
    m_rowCount = 0;
    m_lastRowStart = 0;
    m_wrappedSize = 0;
}

// The wrapping code runs for every block received; it is marked hot so that
// it is laid out together, apart from the rest (measured: a few per cent).
[[gnu::hot]] void ReceivedTextLayout::WrapNewText() {
    std::size_t from = 0;
    if (m_rowCount > 0) {
        // Only the last row can change: every earlier one ended at a line
        // break or where a character already received did not fit.
        --m_rowCount;
        if (m_rowCount % kRowsPerCheckpoint == 0) {
            m_checkpoints.pop_back();
        }
        from = m_lastRowStart;
    }
    m_wrappedSize = m_text.Size();
    if (from > 0 && from < m_wrappedSize && m_text.At(from) == u'\n' &&
        m_text.At(from - 1) == u'\r') {
        ++from;  // the last row was the line after a CR, and the LF of its CR LF has come
    }
    for (;;) {
        if (m_rowCount % kRowsPerCheckpoint == 0) {
            m_checkpoints.push_back(from);
        }
        ++m_rowCount;
        m_lastRowStart = from;
        const Row row = WrapRow(from);
        if (row.end == m_wrappedSize) {
            break;
        }
        from = row.next;
    }
}

inline char32_t ReceivedTextLayout::CodePointAt(std::size_t pos, std::size_t end,
                                                std::size_t& next) const {
    const char16_t unit = m_text.At(pos);
    next = pos + 1;
    if (IsHighSurrogate(unit) && next < end && IsLowSurrogate(m_text.At(next))) {
        return SurrogatePairToCodePoint(unit, m_text.At(next++));
    }
    return unit;
}

inline double ReceivedTextLayout::AdvanceOf(char32_t c, double x) const {
    if (c == u'\t') {
        const double stop = m_advances->TabStop();
        return (std::floor(x / stop) + 1) * stop - x;
    }
    return m_advances->Of(c);
}

std::size_t ReceivedTextLayout::NextCluster(std::size_t pos, std::size_t end, double& x) const {
    std::size_t next = 0;
    const char32_t c = CodePointAt(pos, end, next);
    x += AdvanceOf(c, x);
    if (c == u'\t') {
        return next;
    }
    for (std::size_t after = 0; next < end; next = after) {
        const char32_t mark = CodePointAt(next, end, after);
        if (mark == u'\t' || m_advances->Of(mark) != 0) {
            break;
        }
    }
    return next;
}

ReceivedTextLayout::Row ReceivedTextLayout::RowEndingAt(std::size_t start, std::size_t pos) const {
    const char16_t unit = m_text.At(pos);
    if (unit == u'\r') {
        const bool crlf = pos + 1 < m_wrappedSize && m_text.At(pos + 1) == u'\n';
        return {start, pos, pos + (crlf ? 2 : 1)};
    }
    if (unit == u'\n') {
        return {start, pos, pos + 1};
    }
    return {start, pos, pos};  // a row of kMaxRowUnits
}

[[gnu::hot]] std::size_t ReceivedTextLayout::LineEndInReach(const std::uint8_t* narrow,
                                                            std::size_t start,
                                                            std::size_t runEnd) const {
    // A pixel to spare, so that the advances added one by one as the row is
    // wrapped cannot come out wider than the bound added here.
    const auto room = std::uint32_t(std::max<double>(0, m_width - 1) * 64);
    std::uint32_t used = 0;
    const std::uint8_t* const last = narrow + std::min(kMaxRowUnits + 1, runEnd - start);
    for (const std::uint8_t* unit = narrow; unit < last; ++unit) {
        if (*unit <= u'\r') {
            // A tab and the controls before CR are measured as the row is.
            const bool lineBreak = *unit == u'\r' || *unit == u'\n';
            return lineBreak ? start + std::size_t(unit - narrow) : runEnd;
        }
        used += m_advances->OfLatin1In64ths(*unit);
        if (used > room) {
            break;
        }
    }
    return runEnd;
}

[[gnu::hot]] ReceivedTextLayout::Row ReceivedTextLayout::WrapRow(std::size_t start) const {
    // Never past the text itself, even between a Clear and the next TakeIn.
    const std::size_t size = std::min(m_wrappedSize, m_text.Size());
    RowFill fill{start, m_width};
    for (std::size_t pos = start; pos < size;) {
        std::size_t runEnd = 0;
        if (const std::uint8_t* narrow = m_text.NarrowRun(pos, runEnd)) {
            // Below U+0100: one unit a character, its advance from a table.
            runEnd = std::min(runEnd, size);
            if (pos == start) {
                const std::size_t lineEnd = LineEndInReach(narrow, start, runEnd);
                if (lineEnd < runEnd) {
                    return RowEndingAt(start, lineEnd);
                }
            }
            char16_t before = pos > start ? m_text.At(pos - 1) : u'\0';
            for (; pos < runEnd; ++pos) {
                const std::uint8_t unit = *narrow++;
                if (unit == u'\r' || unit == u'\n' || pos - start >= kMaxRowUnits) {
                    return RowEndingAt(start, pos);
                }
                const double advance =
                    unit == u'\t' ? AdvanceOf(unit, fill.x) : m_advances->OfLatin1(unit);
                const bool space = unit == u' ';
                if (!fill.Take(pos, pos + 1, space, space && pos > start && before != u' ',
                               advance)) {
                    return {start, fill.end, fill.end};
                }
                before = unit;
            }
            continue;
        }
        const char16_t unit = m_text.At(pos);
        if (unit == u'\r' || unit == u'\n' || pos - start >= kMaxRowUnits) {
            return RowEndingAt(start, pos);
        }
        std::size_t next = 0;
        const char32_t c = CodePointAt(pos, size, next);
        const bool space = c == u' ';
        const bool hangs = space && pos > start && m_text.At(pos - 1) != u' ';
        if (!fill.Take(pos, next, space, hangs, AdvanceOf(c, fill.x))) {
            return {start, fill.end, fill.end};
        }
        pos = next;
    }
    return {start, size, size};
}

std::size_t ReceivedTextLayout::RowStart(std::size_t row) const {
    std::size_t start = m_checkpoints[row / kRowsPerCheckpoint];
    for (std::size_t i = row % kRowsPerCheckpoint; i > 0; --i) {
        start = WrapRow(start).next;
    }
    return start;
}

std::size_t ReceivedTextLayout::RowOf(std::size_t pos) const {
    std::size_t low = 0;
    std::size_t high = m_checkpoints.size();
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        if (m_checkpoints[middle] <= pos) {
            low = middle;
        } else {
            high = middle;
        }
    }
    std::size_t row = low * kRowsPerCheckpoint;
    for (std::size_t start = m_checkpoints[low]; row + 1 < m_rowCount; ++row) {
        start = WrapRow(start).next;
        if (start > pos) {
            break;
        }
    }
    return row;
}

ReceivedTextLayout::RowLayout ReceivedTextLayout::LayoutOf(const Row& row) const {
    RowLayout layout;
    std::size_t pos = row.start;
    const std::size_t end = row.end;
    double x = 0;
    layout.positions.push_back(pos);
    layout.xs.push_back(x);
    while (pos < end) {
        pos = NextCluster(pos, end, x);
        layout.positions.push_back(pos);
        layout.xs.push_back(x);
    }
    return layout;
}

std::size_t ReceivedTextLayout::PositionAtX(const RowLayout& layout, double x) {
    for (std::size_t i = 0; i + 1 < layout.positions.size(); ++i) {
        if (x < (layout.xs[i] + layout.xs[i + 1]) / 2) {
            return layout.positions[i];
        }
    }
    return layout.positions.back();
}

std::size_t ReceivedTextLayout::PreviousPosition(std::size_t pos) const {
    const std::size_t row = RowOf(pos);
    const Row current = RowAt(row);
    if (pos > current.start) {
        const RowLayout layout = LayoutOf(current);
        const auto it = std::lower_bound(layout.positions.begin(), layout.positions.end(), pos);
        return *(it - 1);
    }
    if (row == 0) {
        return pos;
    }
    const Row previous = RowAt(row - 1);
    if (previous.end < pos) {
        return previous.end;  // over a line break as one step
    }
    const RowLayout layout = LayoutOf(previous);
    return layout.positions[layout.positions.size() - 2];
}

std::size_t ReceivedTextLayout::NextPosition(std::size_t pos) const {
    const std::size_t row = RowOf(pos);
    const Row current = RowAt(row);
    if (pos < current.end) {
        const RowLayout layout = LayoutOf(current);
        return *std::upper_bound(layout.positions.begin(), layout.positions.end(), pos);
    }
    return row + 1 < m_rowCount ? current.next : pos;
}

std::size_t ReceivedTextLayout::PositionRowsAway(std::size_t pos, std::ptrdiff_t rows) const {
    const std::size_t row = RowOf(pos);
    const RowLayout layout = LayoutOf(RowAt(row));
    const auto it = std::lower_bound(layout.positions.begin(), layout.positions.end(), pos);
    const double x =
        layout.xs[std::size_t(std::min(it, layout.positions.end() - 1) - layout.positions.begin())];
    const std::ptrdiff_t target =
        std::clamp<std::ptrdiff_t>(std::ptrdiff_t(row) + rows, 0, std::ptrdiff_t(m_rowCount) - 1);
    return PositionAtX(LayoutOf(RowAt(std::size_t(target))), x);
}
