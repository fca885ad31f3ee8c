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

#include "exchange/pages/FontAdvances.h"
#include "exchange/received/ReceivedText.h"

namespace {

// Space between the frame and the text, as a text box leaves it.
constexpr int kMargin = 2;

// Painting the box takes longer than taking in a block. One client can send
// thousands of blocks a second, each followed by a Refresh and a scroll to the
// end; painting after each would halt the receive path, so the box and its
// scroll bar paint at most this often (ms) while text streams in.
constexpr int kStreamingRepaintInterval = 20;

// Rows are laid out from cached advances; kerning would draw the characters
// elsewhere than the selection and the mouse find them.
QFont Unkerned(QFont font) {
    font.setKerning(false);
    return font;
}

}  // namespace

ReceivedTextView::ReceivedTextView(const ReceivedText& text, QWidget* parent)
    : QAbstractScrollArea(parent),
      m_text(text),
      m_font(Unkerned(font())),
      m_layout(text, FontAdvances(m_font), 0),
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
    Refresh();
}

ReceivedTextView::~ReceivedTextView() = default;

void ReceivedTextView::ApplyFont() {
    m_font = Unkerned(font());
    m_layout.SetAdvances(FontAdvances(m_font));
    const QFontMetrics metrics(m_font);
    m_rowHeight = std::max(1, metrics.height());
    m_ascent = metrics.ascent();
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
    if (WrapWidth() != m_layout.Width()) {
        Rewrap();
        return;
    }
    const ReceivedTextLayout::Change change = m_layout.TakeIn();
    if (change == ReceivedTextLayout::Change::None) {
        return;
    }
    HoldRepaints();
    if (change == ReceivedTextLayout::Change::Cleared) {
        m_anchor = 0;
        m_cursor = 0;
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

void ReceivedTextView::Rewrap() {
    if (m_layout.Stale()) {
        m_layout.Rewrap(WrapWidth());
        HoldRepaints();
        m_anchor = 0;
        m_cursor = 0;
        UpdateScrollBar();
        return;
    }
    SyncScrollBar();
    QScrollBar* bar = verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    const std::size_t top = RowCount() > 0 ? m_layout.RowStart(FirstVisibleRow()) : 0;
    m_layout.Rewrap(WrapWidth());
    UpdateScrollBar();
    bar->setValue(atEnd ? bar->maximum()
                        : int(std::min<std::size_t>(m_layout.RowOf(top), INT_MAX)));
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
    const Row wrapped = m_layout.RowAt(row);
    return TextOf(wrapped.start, wrapped.end);
}

std::size_t ReceivedTextView::RowAtY(int y) const {
    const std::ptrdiff_t offset =
        y >= 0 ? y / m_rowHeight : -std::ptrdiff_t((-y + m_rowHeight - 1) / m_rowHeight);
    const std::ptrdiff_t row = std::ptrdiff_t(FirstVisibleRow()) + offset;
    return std::size_t(std::clamp<std::ptrdiff_t>(row, 0, std::ptrdiff_t(RowCount()) - 1));
}

std::size_t ReceivedTextView::PositionAt(QPoint point) const {
    return ReceivedTextLayout::PositionAtX(m_layout.LayoutOf(m_layout.RowAt(RowAtY(point.y()))),
                                           point.x() - kMargin);
}

void ReceivedTextView::Select(std::size_t anchor, std::size_t cursor) {
    m_anchor = std::min(anchor, m_layout.WrappedSize());
    m_cursor = std::min(cursor, m_layout.WrappedSize());
    viewport()->update();
}

void ReceivedTextView::SelectAll() {
    Select(0, m_layout.WrappedSize());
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
    const std::size_t row = m_layout.RowOf(m_cursor);
    const std::size_t first = FirstVisibleRow();
    const std::size_t visible = VisibleRowCount();
    if (row < first) {
        verticalScrollBar()->setValue(int(row));
    } else if (row >= first + visible) {
        verticalScrollBar()->setValue(int(row + 1 - visible));
    }
}

void ReceivedTextView::paintEvent(QPaintEvent*) {
    if (m_layout.Stale()) {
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
    const std::size_t cursorRow = m_layout.RowOf(m_cursor);
    const std::size_t first = FirstVisibleRow();
    const std::size_t last =
        std::min(RowCount(), first + std::size_t(viewport()->height() / m_rowHeight) + 1);
    std::size_t start = m_layout.RowStart(first);
    for (std::size_t row = first; row < last; ++row) {
        const Row wrapped = m_layout.WrapRow(start);
        start = wrapped.next;
        const RowLayout layout = m_layout.LayoutOf(wrapped);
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
                QRectF(kMargin + layout.xs.back(), top, m_layout.Advances().Of(u' '), m_rowHeight),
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
    if (WrapWidth() != m_layout.Width()) {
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
            pos = m_layout.PreviousPosition(m_cursor);
            break;
        case Qt::Key_Right:
            pos = m_layout.NextPosition(m_cursor);
            break;
        case Qt::Key_Up:
            pos = m_layout.PositionRowsAway(m_cursor, -1);
            break;
        case Qt::Key_Down:
            pos = m_layout.PositionRowsAway(m_cursor, 1);
            break;
        case Qt::Key_PageUp:
            verticalScrollBar()->setValue(verticalScrollBar()->value() - int(page));
            pos = m_layout.PositionRowsAway(m_cursor, -page);
            break;
        case Qt::Key_PageDown:
            verticalScrollBar()->setValue(verticalScrollBar()->value() + int(page));
            pos = m_layout.PositionRowsAway(m_cursor, page);
            break;
        case Qt::Key_Home:
            pos = wholeText ? 0 : m_layout.RowStart(m_layout.RowOf(m_cursor));
            break;
        case Qt::Key_End:
            pos = wholeText ? m_layout.WrappedSize() : m_layout.RowAt(m_layout.RowOf(m_cursor)).end;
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
    selectAll->setEnabled(m_layout.WrappedSize() > 0);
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
