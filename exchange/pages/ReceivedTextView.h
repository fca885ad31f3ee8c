#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "exchange/received/ReceivedTextLayout.h"

class QTimer;
class ReceivedText;

// A read-only text box over a ReceivedText it does not own, its rows wrapped
// to the box's width by a ReceivedTextLayout (which says how lines break and
// wrap). Only the rows in sight are drawn, and Refresh wraps only what was
// appended; only a change of width or font wraps it all. While text streams
// in, the box repaints at most every 20 ms.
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
    std::size_t RowCount() const { return m_layout.RowCount(); }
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
    using Row = ReceivedTextLayout::Row;
    using RowLayout = ReceivedTextLayout::RowLayout;

    void Rewrap();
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

    std::size_t RowAtY(int y) const;
    std::size_t PositionAt(QPoint point) const;
    QString TextOf(std::size_t begin, std::size_t end) const;

    void MoveCursor(std::size_t pos, bool extend);
    void EnsureCursorVisible();

    const ReceivedText& m_text;
    QFont m_font;  // the widget's font without kerning, as the layout measures it
    int m_rowHeight = 1;
    int m_ascent = 0;
    ReceivedTextLayout m_layout;

    QTimer* m_repaintHold;
    mutable bool m_scrollBarBehind = false;  // rows were added since the bar's range was set
    mutable bool m_scrollToEndPending = false;

    std::size_t m_anchor = 0;
    std::size_t m_cursor = 0;
    bool m_selecting = false;
};
