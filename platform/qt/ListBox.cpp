/*
 * Shows rows of text and lets mouse and keyboard move the selection. The vertical scroll bar
 * counts in rows and its value is the sole record of the first row shown, so painting, hit testing
 * and scrolling all start from TopRow. Clicks and keys both end in SetCurSel, which moves
 * selection and caret together. A change to the number of rows must be followed by
 * UpdateScrollRange to keep the bar in step.
 */
#include "platform/qt/ListBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>

namespace {

constexpr int kTextMargin = 2;

}  // namespace

ListBox::ListBox(QWidget* parent, bool scrollBar) : QAbstractScrollArea(parent) {
    // Without scrollBar the bar is only hidden: it still holds the position, so the keyboard can
    // scroll.
    setVerticalScrollBarPolicy(scrollBar ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    verticalScrollBar()->setSingleStep(1);  // one row a step
}

int ListBox::AddString(const QString& text) {
    m_rows.append(text);
    const int index = GetCount() - 1;
    UpdateScrollRange();
    RepaintRow(index);
    return index;
}

void ListBox::DeleteString(int index) {
    if (index < 0 || index >= GetCount()) {
        return;
    }
    m_rows.removeAt(index);
    if (m_selected == index) {
        m_selected = -1;
    } else if (m_selected > index) {
        --m_selected;
    }
    // The caret follows its row when an earlier one goes. If its own row goes, it lands on the
    // next or the new last one: with caret 4 of five rows, deleting 4 leaves 3.
    if (m_caret > index || m_caret >= GetCount()) {
        m_caret = std::max(0, m_caret - 1);
    }
    UpdateScrollRange();
    // The + 1 takes in a row cut off at the bottom edge.
    if (index < TopRow() + RowsInSight() + 1) {
        viewport()->update();
    }
}

void ListBox::ResetContent() {
    m_rows.clear();
    m_selected = -1;
    m_caret = 0;
    UpdateScrollRange();
    viewport()->update();
}

void ListBox::SetCurSel(int index) {
    if (index < -1 || index >= GetCount()) {
        return;
    }
    // The old rows are marked before the scroll and the new ones after it, since a row's place
    // depends on TopRow.
    RepaintRow(m_selected);
    RepaintRow(m_caret);
    m_selected = index;
    if (index >= 0) {
        m_caret = index;
        ScrollTo(index);
    }
    RepaintRow(m_selected);
    RepaintRow(m_caret);
}

int ListBox::RowHeight() const {
    // At least 1, because other methods divide by it.
    return std::max(1, fontMetrics().height());
}

int ListBox::RowsInSight() const {
    return std::max(1, viewport()->height() / RowHeight());
}

int ListBox::TopRow() const {
    return verticalScrollBar()->value();
}

void ListBox::UpdateScrollRange() {
    const int inSight = RowsInSight();
    verticalScrollBar()->setPageStep(inSight);
    // With 50 rows and 6 in sight the last top row is 44. setRange also clamps the value, which
    // pulls the view back after deletions.
    verticalScrollBar()->setRange(0, std::max(0, GetCount() - inSight));
}

void ListBox::RepaintRow(int index) {
    const int top = (index - TopRow()) * RowHeight();
    if (index >= 0 && top < viewport()->height() && top + RowHeight() > 0) {
        viewport()->update(0, top, viewport()->width(), RowHeight());
    }
}

void ListBox::ScrollTo(int index) {
    if (index < TopRow()) {
        verticalScrollBar()->setValue(index);
    } else if (index >= TopRow() + RowsInSight()) {
        // Scrolls just far enough to make index the last whole row: with 6 in sight, index 9 gives
        // top row 4.
        verticalScrollBar()->setValue(index - RowsInSight() + 1);
    }
}

void ListBox::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const int height = RowHeight();
    const int width = viewport()->width();
    const int first = TopRow() + std::max(0, event->rect().top() / height);
    const int last = std::min(GetCount() - 1, TopRow() + event->rect().bottom() / height);
    for (int row = first; row <= last; ++row) {
        const QRect rect(0, (row - TopRow()) * height, width, height);
        if (row == m_selected) {
            painter.fillRect(rect, palette().brush(QPalette::Highlight));
            painter.setPen(palette().color(QPalette::HighlightedText));
        } else {
            painter.setPen(palette().color(QPalette::Text));
        }
        painter.drawText(rect.adjusted(kTextMargin, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         m_rows[row]);
        if (row == m_caret && hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = rect;
            focus.backgroundColor = palette().color(QPalette::Highlight);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }
}

void ListBox::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
}

void ListBox::mousePressEvent(QMouseEvent* event) {
    // With top row 10 and rows 16 pixels high, y = 40 is row 12.
    const int row = TopRow() + int(event->position().y()) / RowHeight();
    if (event->button() == Qt::LeftButton && row < GetCount()) {
        SetCurSel(row);
    }
}

void ListBox::keyPressEvent(QKeyEvent* event) {
    // With no rows the clamp at the end would get an upper bound of -1, below its lower bound,
    // which std::clamp does not allow.
    if (GetCount() == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    int row = m_caret;
    switch (event->key()) {
        case Qt::Key_Up:
            row -= 1;
            break;
        case Qt::Key_Down:
            row += 1;
            break;
        case Qt::Key_PageUp:
            row -= RowsInSight();
            break;
        case Qt::Key_PageDown:
            row += RowsInSight();
            break;
        case Qt::Key_Home:
            row = 0;
            break;
        case Qt::Key_End:
            row = GetCount() - 1;
            break;
        default:
            QAbstractScrollArea::keyPressEvent(event);
            return;
    }
    SetCurSel(std::clamp(row, 0, GetCount() - 1));
}

void ListBox::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The focus frame is drawn only while the list has the focus, so the caret's row changes look.
    RepaintRow(m_caret);
}

void ListBox::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    RepaintRow(m_caret);
}
