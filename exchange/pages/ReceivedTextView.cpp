#include "exchange/pages/ReceivedTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>

#include "exchange/pages/CharAdvances.h"
#include "exchange/received/ReceivedText.h"

namespace {

// Space between the frame and the text, as a text box leaves it.
constexpr int kMargin = 2;

// Only every so many rows' start is kept; a row between is found by wrapping
// forward from the one before it. A start for every row would cost more than
// the text itself when devices send short lines.
constexpr std::size_t kRowsPerCheckpoint = 32;

// Characters drawn over their neighbour take no width, so nothing else would
// end a row of them; a row stops at this many units all the same, so that
// drawing a row stays cheap whatever was received.
constexpr std::size_t kMaxRowUnits = 1024;

// Painting the box takes longer than taking in a block. One client can send
// thousands of blocks a second, each followed by a Refresh and a scroll to the
// end; painting after each would halt the receive path, so the box and its
// scroll bar paint at most this often (ms) while text streams in.
constexpr int kStreamingRepaintInterval = 20;

}  // namespace

ReceivedTextView::ReceivedTextView(const ReceivedText& text, QWidget* parent)
    : QAbstractScrollArea(parent),
      m_text(text),
      m_generation(text.Generation()),
      m_repaintHold(new QTimer(this)) {
    m_repaintHold->setSingleShot(true);
    m_repaintHold->setInterval(kStreamingRepaintInterval);
    connect(m_repaintHold, &QTimer::timeout, this, [this] {
        // Painted now: under a steady stream the next block would hold
        // repaints again before a posted update got its turn.
        SyncScrollBar();
        for (QWidget* part : {viewport(), static_cast<QWidget*>(verticalScrollBar())}) {
            part->setUpdatesEnabled(true);
            part->repaint();
        }
    });
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    ApplyFont();
    m_wrapWidth = WrapWidth();
    Refresh();
}

ReceivedTextView::~ReceivedTextView() = default;

void ReceivedTextView::ApplyFont() {
    // Rows are laid out from the cached advances; kerning would draw the
    // characters elsewhere than the selection and the mouse find them.
    m_font = font();
    m_font.setKerning(false);
    m_advances = std::make_unique<CharAdvances>(m_font);
    const QFontMetrics metrics(m_font);
    m_rowHeight = std::max(1, metrics.height());
    m_ascent = metrics.ascent();
}

bool ReceivedTextView::Stale() const {
    return m_text.Generation() != m_generation;
}

void ReceivedTextView::Refresh() {
    // A box on a page not yet shown gets its resize event only when first
    // shown, and its viewport keeps a default size until then: text wrapped
    // meanwhile would be wrapped too narrow, and again, all of it, on showing.
    if (testAttribute(Qt::WA_PendingResizeEvent)) {
        setAttribute(Qt::WA_PendingResizeEvent, false);
        QResizeEvent resize(size(), QSize());
        QCoreApplication::sendEvent(this, &resize);  // lays out the viewport
    }
    if (WrapWidth() != m_wrapWidth) {
        Rewrap();
        return;
    }
    const bool cleared = Stale();
    if (cleared) {
        m_generation = m_text.Generation();
        ForgetRows();
        m_anchor = 0;
        m_cursor = 0;
    } else if (m_rowCount > 0 && m_wrappedSize == m_text.Size()) {
        return;
    }
    HoldRepaints();
    WrapNewText();
    if (cleared) {
        UpdateScrollBar();
    } else {
        m_scrollBarBehind = true;  // brought up to date when repaints resume
    }
}

void ReceivedTextView::HoldRepaints() {
    if (!m_repaintHold->isActive()) {
        viewport()->setUpdatesEnabled(false);
        verticalScrollBar()->setUpdatesEnabled(false);
        m_repaintHold->start();
    }
}

void ReceivedTextView::ForgetRows() {
    m_checkpoints.clear();
    m_rowCount = 0;
    m_lastRowStart = 0;
    m_wrappedSize = 0;
}

void ReceivedTextView::WrapNewText() {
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

inline char32_t ReceivedTextView::CodePointAt(std::size_t pos, std::size_t end,
                                              std::size_t& next) const {
    const char16_t unit = m_text.At(pos);
    next = pos + 1;
    if (QChar::isHighSurrogate(unit) && next < end && QChar::isLowSurrogate(m_text.At(next))) {
        return QChar::surrogateToUcs4(unit, m_text.At(next++));
    }
    return unit;
}

inline qreal ReceivedTextView::AdvanceOf(char32_t c, qreal x) const {
    if (c == u'\t') {
        const qreal stop = m_advances->TabStop();
        return (std::floor(x / stop) + 1) * stop - x;
    }
    return m_advances->Of(c);
}

std::size_t ReceivedTextView::NextCluster(std::size_t pos, std::size_t end, qreal& x) const {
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

namespace {

// One row being filled, a character at a time, up to the wrap width.
struct RowFill {
    std::size_t start;
    qreal width;
    std::size_t breakAt = start;  // after the row's last space; start when none
    qreal x = 0;
    std::size_t end = 0;  // where the row ends once Take says it is full

    // Takes the character [pos, next) of this advance, or ends the row before
    // it and returns false. hangs: a space that ends a word, which may stick
    // out past the edge rather than start the next row.
    bool Take(std::size_t pos, std::size_t next, bool space, bool hangs, qreal advance) {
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

ReceivedTextView::Row ReceivedTextView::RowEndingAt(std::size_t start, std::size_t pos) const {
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

std::size_t ReceivedTextView::LineEndInReach(const std::uint8_t* narrow, std::size_t start,
                                             std::size_t runEnd) const {
    // A pixel to spare, so that the advances added one by one as the row is
    // wrapped cannot come out wider than the bound added here.
    const auto room = std::uint32_t(std::max<qreal>(0, m_wrapWidth - 1) * 64);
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

ReceivedTextView::Row ReceivedTextView::WrapRow(std::size_t start) const {
    // Never past the text itself, even between a Clear and the next Refresh.
    const std::size_t size = std::min(m_wrappedSize, m_text.Size());
    RowFill fill{start, m_wrapWidth};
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
                const qreal advance =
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

void ReceivedTextView::Rewrap() {
    m_wrapWidth = WrapWidth();
    if (Stale()) {
        Refresh();
        return;
    }
    SyncScrollBar();
    QScrollBar* bar = verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    const std::size_t top = m_rowCount > 0 ? RowStart(FirstVisibleRow()) : 0;
    ForgetRows();
    WrapNewText();
    UpdateScrollBar();
    bar->setValue(atEnd ? bar->maximum() : int(std::min<std::size_t>(RowOf(top), INT_MAX)));
    viewport()->update();
}

void ReceivedTextView::UpdateScrollBar() const {
    const std::size_t visible = VisibleRowCount();
    const std::size_t hidden = RowCount() > visible ? RowCount() - visible : 0;
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, int(std::min<std::size_t>(hidden, INT_MAX)));
    bar->setPageStep(int(visible));
    bar->setSingleStep(1);
    m_scrollBarBehind = false;
    if (m_scrollToEndPending) {
        m_scrollToEndPending = false;
        bar->setValue(bar->maximum());
    }
}

void ReceivedTextView::SyncScrollBar() const {
    if (m_scrollBarBehind) {
        UpdateScrollBar();
    }
}

void ReceivedTextView::ScrollToEnd() {
    HoldRepaints();
    if (m_scrollBarBehind) {
        m_scrollToEndPending = true;
        return;
    }
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

std::size_t ReceivedTextView::FirstVisibleRow() const {
    SyncScrollBar();
    return std::size_t(verticalScrollBar()->value());
}

std::size_t ReceivedTextView::VisibleRowCount() const {
    return std::size_t(std::max(1, viewport()->height() / m_rowHeight));
}

qreal ReceivedTextView::WrapWidth() const {
    return std::max(1, viewport()->width() - 2 * kMargin);
}

QString ReceivedTextView::TextOf(std::size_t begin, std::size_t end) const {
    QString text(qsizetype(end - begin), Qt::Uninitialized);
    m_text.CopyTo(begin, end, reinterpret_cast<char16_t*>(text.data()));
    return text;
}

QString ReceivedTextView::RowText(std::size_t row) const {
    const Row wrapped = RowAt(row);
    return TextOf(wrapped.start, wrapped.end);
}

std::size_t ReceivedTextView::RowStart(std::size_t row) const {
    std::size_t start = m_checkpoints[row / kRowsPerCheckpoint];
    for (std::size_t i = row % kRowsPerCheckpoint; i > 0; --i) {
        start = WrapRow(start).next;
    }
    return start;
}

ReceivedTextView::Row ReceivedTextView::RowAt(std::size_t row) const {
    return WrapRow(RowStart(row));
}

std::size_t ReceivedTextView::RowOf(std::size_t pos) const {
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

ReceivedTextView::RowLayout ReceivedTextView::LayoutOf(const Row& row) const {
    RowLayout layout;
    std::size_t pos = row.start;
    const std::size_t end = row.end;
    qreal x = 0;
    layout.positions.push_back(pos);
    layout.xs.push_back(x);
    while (pos < end) {
        pos = NextCluster(pos, end, x);
        layout.positions.push_back(pos);
        layout.xs.push_back(x);
    }
    return layout;
}

std::size_t ReceivedTextView::PositionAtX(const RowLayout& layout, qreal x) {
    for (std::size_t i = 0; i + 1 < layout.positions.size(); ++i) {
        if (x < (layout.xs[i] + layout.xs[i + 1]) / 2) {
            return layout.positions[i];
        }
    }
    return layout.positions.back();
}

std::size_t ReceivedTextView::RowAtY(int y) const {
    const std::ptrdiff_t offset =
        y >= 0 ? y / m_rowHeight : -std::ptrdiff_t((-y + m_rowHeight - 1) / m_rowHeight);
    const std::ptrdiff_t row = std::ptrdiff_t(FirstVisibleRow()) + offset;
    return std::size_t(std::clamp<std::ptrdiff_t>(row, 0, std::ptrdiff_t(RowCount()) - 1));
}

std::size_t ReceivedTextView::PositionAt(QPoint point) const {
    return PositionAtX(LayoutOf(RowAt(RowAtY(point.y()))), point.x() - kMargin);
}

std::size_t ReceivedTextView::PreviousPosition(std::size_t pos) const {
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

std::size_t ReceivedTextView::NextPosition(std::size_t pos) const {
    const std::size_t row = RowOf(pos);
    const Row current = RowAt(row);
    if (pos < current.end) {
        const RowLayout layout = LayoutOf(current);
        return *std::upper_bound(layout.positions.begin(), layout.positions.end(), pos);
    }
    return row + 1 < m_rowCount ? current.next : pos;
}

std::size_t ReceivedTextView::PositionRowsAway(std::size_t pos, std::ptrdiff_t rows) const {
    const std::size_t row = RowOf(pos);
    const RowLayout layout = LayoutOf(RowAt(row));
    const auto it = std::lower_bound(layout.positions.begin(), layout.positions.end(), pos);
    const qreal x =
        layout.xs[std::size_t(std::min(it, layout.positions.end() - 1) - layout.positions.begin())];
    const std::ptrdiff_t target =
        std::clamp<std::ptrdiff_t>(std::ptrdiff_t(row) + rows, 0, std::ptrdiff_t(m_rowCount) - 1);
    return PositionAtX(LayoutOf(RowAt(std::size_t(target))), x);
}

void ReceivedTextView::Select(std::size_t anchor, std::size_t cursor) {
    m_anchor = std::min(anchor, m_wrappedSize);
    m_cursor = std::min(cursor, m_wrappedSize);
    viewport()->update();
}

void ReceivedTextView::SelectAll() {
    Select(0, m_wrappedSize);
}

QString ReceivedTextView::SelectedText() const {
    return TextOf(std::min(m_anchor, m_cursor), std::max(m_anchor, m_cursor));
}

void ReceivedTextView::Copy() const {
    if (m_anchor != m_cursor) {
        QApplication::clipboard()->setText(SelectedText());
    }
}

void ReceivedTextView::MoveCursor(std::size_t pos, bool extend) {
    m_cursor = pos;
    if (!extend) {
        m_anchor = pos;
    }
    EnsureCursorVisible();
    viewport()->update();
}

void ReceivedTextView::EnsureCursorVisible() {
    const std::size_t row = RowOf(m_cursor);
    const std::size_t first = FirstVisibleRow();
    const std::size_t visible = VisibleRowCount();
    if (row < first) {
        verticalScrollBar()->setValue(int(row));
    } else if (row >= first + visible) {
        verticalScrollBar()->setValue(int(row + 1 - visible));
    }
}

void ReceivedTextView::paintEvent(QPaintEvent*) {
    if (Stale()) {
        return;  // the text was cleared under us; the next Refresh catches up
    }
    QPainter painter(viewport());
    painter.setFont(m_font);
    const QPalette& colours = palette();
    const std::size_t selectionBegin = std::min(m_anchor, m_cursor);
    const std::size_t selectionEnd = std::max(m_anchor, m_cursor);
    const auto selected = [&](std::size_t pos) {
        return pos >= selectionBegin && pos < selectionEnd;
    };
    const std::size_t cursorRow = RowOf(m_cursor);
    const std::size_t first = FirstVisibleRow();
    const std::size_t last =
        std::min(RowCount(), first + std::size_t(viewport()->height() / m_rowHeight) + 1);
    std::size_t start = RowStart(first);
    for (std::size_t row = first; row < last; ++row) {
        const Row wrapped = WrapRow(start);
        start = wrapped.next;
        const RowLayout layout = LayoutOf(wrapped);
        const qreal top = qreal(row - first) * m_rowHeight;
        const std::size_t clusters = layout.positions.size() - 1;
        // Runs of clusters drawn together, so that the font shapes them,
        // split where the selection starts or ends and at tabs.
        for (std::size_t i = 0; i < clusters;) {
            const std::size_t runStart = layout.positions[i];
            const bool inSelection = selected(runStart);
            const bool tab = m_text.At(runStart) == u'\t';
            std::size_t j = i + 1;
            while (!tab && j < clusters && selected(layout.positions[j]) == inSelection &&
                   m_text.At(layout.positions[j]) != u'\t') {
                ++j;
            }
            const qreal left = kMargin + layout.xs[i];
            if (inSelection) {
                painter.fillRect(QRectF(left, top, layout.xs[j] - layout.xs[i], m_rowHeight),
                                 colours.color(QPalette::Highlight));
            }
            if (!tab) {
                painter.setPen(
                    colours.color(inSelection ? QPalette::HighlightedText : QPalette::Text));
                painter.drawText(QPointF(left, top + m_ascent),
                                 TextOf(runStart, layout.positions[j]));
            }
            i = j;
        }
        // A selected line break shows as a selected space after the row.
        if (wrapped.end < wrapped.next && selected(wrapped.end)) {
            painter.fillRect(
                QRectF(kMargin + layout.xs.back(), top, m_advances->Of(u' '), m_rowHeight),
                colours.color(QPalette::Highlight));
        }
        if (row == cursorRow && hasFocus()) {
            const auto it =
                std::lower_bound(layout.positions.begin(), layout.positions.end(), m_cursor);
            const qreal x =
                kMargin + layout.xs[std::size_t(std::min(it, layout.positions.end() - 1) -
                                                layout.positions.begin())];
            painter.fillRect(QRectF(x, top, 1, m_rowHeight), colours.color(QPalette::Text));
        }
    }
}

void ReceivedTextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (WrapWidth() != m_wrapWidth) {
        Rewrap();
    } else {
        UpdateScrollBar();
    }
}

void ReceivedTextView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        SyncScrollBar();  // to the rows as they were laid out in the old font
        ApplyFont();
        Rewrap();
    }
}

void ReceivedTextView::scrollContentsBy(int, int) {
    viewport()->update();
}

void ReceivedTextView::keyPressEvent(QKeyEvent* event) {
    Refresh();
    SyncScrollBar();
    if (event->matches(QKeySequence::Copy)) {
        Copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool wholeText = event->modifiers() & Qt::ControlModifier;
    const auto page = std::ptrdiff_t(VisibleRowCount());
    std::size_t pos = m_cursor;
    switch (event->key()) {
        case Qt::Key_Left:
            pos = PreviousPosition(m_cursor);
            break;
        case Qt::Key_Right:
            pos = NextPosition(m_cursor);
            break;
        case Qt::Key_Up:
            pos = PositionRowsAway(m_cursor, -1);
            break;
        case Qt::Key_Down:
            pos = PositionRowsAway(m_cursor, 1);
            break;
        case Qt::Key_PageUp:
            verticalScrollBar()->setValue(verticalScrollBar()->value() - int(page));
            pos = PositionRowsAway(m_cursor, -page);
            break;
        case Qt::Key_PageDown:
            verticalScrollBar()->setValue(verticalScrollBar()->value() + int(page));
            pos = PositionRowsAway(m_cursor, page);
            break;
        case Qt::Key_Home:
            pos = wholeText ? 0 : RowStart(RowOf(m_cursor));
            break;
        case Qt::Key_End:
            pos = wholeText ? m_wrappedSize : RowAt(RowOf(m_cursor)).end;
            break;
        default:
            QAbstractScrollArea::keyPressEvent(event);
            return;
    }
    MoveCursor(pos, extend);
}

void ReceivedTextView::mousePressEvent(QMouseEvent* event) {
    Refresh();
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    MoveCursor(PositionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
    m_selecting = true;
}

void ReceivedTextView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_selecting || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    Refresh();
    // A row above or below the box scrolls it by one, so dragging out of the
    // box keeps selecting.
    MoveCursor(PositionAt(event->position().toPoint()), true);
}

void ReceivedTextView::wheelEvent(QWheelEvent* event) {
    SyncScrollBar();
    QAbstractScrollArea::wheelEvent(event);
}

void ReceivedTextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_selecting = false;
    }
}

void ReceivedTextView::contextMenuEvent(QContextMenuEvent* event) {
    Refresh();
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("&Copy"), this, [this] { Copy(); });
    copy->setEnabled(m_anchor != m_cursor);
    menu.addSeparator();
    QAction* selectAll = menu.addAction(tr("Select &All"), this, [this] { SelectAll(); });
    selectAll->setEnabled(m_wrappedSize > 0);
    menu.exec(event->globalPos());
}

void ReceivedTextView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void ReceivedTextView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}
