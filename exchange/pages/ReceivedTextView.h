#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "exchange/pages/ChunkedArray.h"

class CharAdvances;
class QTimer;
class ReceivedText;

// A read-only text box over a ReceivedText it does not own. A line ends at
// CR LF, at a lone LF and at a lone CR, whatever mix the devices send, and a
// CR LF split over two appends is still one break. Long lines wrap at the
// box's width, at a space where the row has one, otherwise at any character.
// Only the rows in sight are drawn, and Refresh wraps only what was appended:
// the last row is wrapped again from its start, never the whole text, so a
// block costs the same whether the box holds 1 MB or 256 MB, even as one line
// without a break. Only a change of width or font wraps it all. While text
// streams in, the box repaints at most every 20 ms.
//
// Positions are offsets into the text in UTF-16 units.
class ReceivedTextView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit ReceivedTextView(const ReceivedText& text, QWidget* parent = nullptr);
    ~ReceivedTextView() override;

    // Takes in what was appended since the last call; after a Clear of the
    // text, starts over with what it now holds. Call it after every change of
    // the text, before anything else asks the view about it.
    void Refresh();
    void ScrollToEnd();

    // The visual rows, each without the line break that may end it.
    std::size_t RowCount() const { return m_rowCount; }
    QString RowText(std::size_t row) const;
    std::size_t FirstVisibleRow() const;
    // How many rows fit whole in the box.
    std::size_t VisibleRowCount() const;
    // The width rows are wrapped to, in pixels.
    qreal WrapWidth() const;

    void Select(std::size_t anchor, std::size_t cursor);
    void SelectAll();
    // The stored text of the selection, line breaks as received.
    QString SelectedText() const;
    void Copy() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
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
        std::vector<qreal> xs;
    };

    // The character or surrogate pair at pos.
    char32_t CodePointAt(std::size_t pos, std::size_t end, std::size_t& next) const;
    // How far a character drawn at x moves the pen; a tab goes to the next stop.
    qreal AdvanceOf(char32_t c, qreal x) const;
    // The character or surrogate pair at pos with the zero-width marks after
    // it, which are never split from it; returns where it ends and moves x
    // past it.
    std::size_t NextCluster(std::size_t pos, std::size_t end, qreal& x) const;
    // The row that starts at start, as far as the text is wrapped.
    Row WrapRow(std::size_t start) const;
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
    void Rewrap();
    bool Stale() const;
    void ApplyFont();
    // Sets the scroll bar's range to the rows, then carries out a scroll to
    // the end asked for meanwhile.
    void UpdateScrollBar() const;
    // While text streams in, a change of the scroll bar's range costs the
    // event loop a round of its own, block after block; the range follows the
    // rows only when repaints resume, or before anything reads or moves the
    // bar. Everything that does calls this first.
    void SyncScrollBar() const;
    void HoldRepaints();

    std::size_t RowStart(std::size_t row) const;
    Row RowAt(std::size_t row) const;
    std::size_t RowOf(std::size_t pos) const;
    RowLayout LayoutOf(const Row& row) const;
    std::size_t RowAtY(int y) const;
    std::size_t PositionAt(QPoint point) const;
    static std::size_t PositionAtX(const RowLayout& layout, qreal x);
    QString TextOf(std::size_t begin, std::size_t end) const;

    std::size_t PreviousPosition(std::size_t pos) const;
    std::size_t NextPosition(std::size_t pos) const;
    std::size_t PositionRowsAway(std::size_t pos, std::ptrdiff_t rows) const;
    void MoveCursor(std::size_t pos, bool extend);
    void EnsureCursorVisible();

    const ReceivedText& m_text;
    std::unique_ptr<CharAdvances> m_advances;
    QFont m_font;  // the widget's font without kerning, as m_advances measures
    int m_rowHeight = 1;
    int m_ascent = 0;
    qreal m_wrapWidth = -1;

    ChunkedArray<std::uint64_t, 12> m_checkpoints;  // see kRowsPerCheckpoint
    std::size_t m_rowCount = 0;
    std::size_t m_lastRowStart = 0;
    std::size_t m_wrappedSize = 0;  // how much of the text the rows cover
    std::uint64_t m_generation = 0;

    QTimer* m_repaintHold;
    mutable bool m_scrollBarBehind = false;  // rows were added since the bar's range was set
    mutable bool m_scrollToEndPending = false;

    std::size_t m_anchor = 0;
    std::size_t m_cursor = 0;
    bool m_selecting = false;
};
