#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "exchange/received/CharAdvances.h"
#include "exchange/received/ChunkedArray.h"

class ReceivedText;

// The visual rows of a ReceivedText it does not own, wrapped to a width. A
// line ends at CR LF, at a lone LF and at a lone CR, whatever mix the devices
// send, and a CR LF split over two appends is still one break. Long lines wrap
// at a space where the row has one, otherwise at any character. TakeIn wraps
// only what was appended: the last row is wrapped again from its start, never
// the whole text, so a block costs the same whether the text holds 1 MB or
// 256 MB, even as one line without a break. Only a new width or new advances
// wrap it all.
//
// Positions are offsets into the text in UTF-16 units; widths and x are in
// the advances' pixels, from the row's start.
class ReceivedTextLayout {
public:
    // A visual row shows [start, end); the next row starts at next, after the
    // line break that may end this one.
    struct Row {
        std::size_t start;
        std::size_t end;
        std::size_t next;
    };
    // Where each cluster of a row starts and the x it starts at; the last
    // entry is the row's end.
    struct RowLayout {
        std::vector<std::size_t> positions;
        std::vector<double> xs;
    };
    enum class Change { None, Appended, Cleared };

    // Holds no rows until the first TakeIn or Rewrap.
    ReceivedTextLayout(const ReceivedText& text, std::unique_ptr<CharAdvances> advances,
                       double width);

    // Takes in what was appended since the last call; after a Clear of the
    // text, starts over with what it now holds.
    Change TakeIn();
    // Wraps the whole text anew, to width; after a Clear, the text it now holds.
    void Rewrap(double width);
    // The rows keep the advances they were wrapped with until the next Rewrap.
    void SetAdvances(std::unique_ptr<CharAdvances> advances) { m_advances = std::move(advances); }
    // The text was cleared since the rows were made: they are no longer its.
    bool Stale() const;

    double Width() const { return m_width; }
    CharAdvances& Advances() const { return *m_advances; }
    std::size_t RowCount() const { return m_rowCount; }
    // How much of the text the rows cover.
    std::size_t WrappedSize() const { return m_wrappedSize; }

    std::size_t RowStart(std::size_t row) const;
    Row RowAt(std::size_t row) const { return WrapRow(RowStart(row)); }
    // The row that starts at start; rows one after another are cheapest
    // found this way, each from the one before's next.
    Row WrapRow(std::size_t start) const;
    // The row that holds pos.
    std::size_t RowOf(std::size_t pos) const;
    RowLayout LayoutOf(const Row& row) const;
    // The position in the laid out row nearest to x.
    static std::size_t PositionAtX(const RowLayout& layout, double x);

    // Where the cursor goes from pos: a character left or right, a line break
    // one step; rows up or down, at the same x, within the rows there are.
    std::size_t PreviousPosition(std::size_t pos) const;
    std::size_t NextPosition(std::size_t pos) const;
    std::size_t PositionRowsAway(std::size_t pos, std::ptrdiff_t rows) const;

private:
    // The character or surrogate pair at pos.
    char32_t CodePointAt(std::size_t pos, std::size_t end, std::size_t& next) const;
    // How far a character drawn at x moves the pen; a tab goes to the next stop.
    double AdvanceOf(char32_t c, double x) const;
    // The character or surrogate pair at pos with the zero-width marks after
    // it, which are never split from it; returns where it ends and moves x
    // past it.
    std::size_t NextCluster(std::size_t pos, std::size_t end, double& x) const;
    // Where the line from start ends, when it is stored one byte a unit from
    // narrow on, its break comes before runEnd, and the line fits the width
    // by the advances of its characters rounded up: then the row ends there
    // wherever its spaces are, and its characters need not be laid out one by
    // one. runEnd when not.
    std::size_t LineEndInReach(const std::uint8_t* narrow, std::size_t start,
                               std::size_t runEnd) const;
    // The row from start that ends at pos: at the line break there, or where
    // the row has as many units as a row may hold.
    Row RowEndingAt(std::size_t start, std::size_t pos) const;
    void WrapNewText();
    void ForgetRows();

    const ReceivedText& m_text;
    std::unique_ptr<CharAdvances> m_advances;
    double m_width;
    std::uint64_t m_generation;

    ChunkedArray<std::uint64_t, 12> m_checkpoints;  // see kRowsPerCheckpoint
    std::size_t m_rowCount = 0;
    std::size_t m_lastRowStart = 0;
    std::size_t m_wrappedSize = 0;
};
