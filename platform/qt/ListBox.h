#pragma once

#include <QAbstractScrollArea>
#include <QStringList>

// A template's list box: rows of text added at the end and deleted anywhere,
// at most one of them selected. Only the rows in sight are measured and
// drawn, so adding or deleting a row costs the same with ten rows as with
// ten thousand.
class ListBox : public QAbstractScrollArea {
    Q_OBJECT

public:
    ListBox(QWidget* parent, bool scrollBar);

    // Adds a row at the end; returns its index.
    int AddString(const QString& text);
    // Rows after it move up; deleting the selected row leaves none selected.
    void DeleteString(int index);
    void ResetContent();
    int GetCount() const { return int(m_rows.size()); }
    QString GetText(int index) const { return m_rows.value(index); }
    // The selected row, or -1 when none is.
    int GetCurSel() const { return m_selected; }
    // Selects index and brings it into sight; -1 clears the selection.
    void SetCurSel(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int RowHeight() const;
    int RowsInSight() const;  // whole rows only
    int TopRow() const;
    void UpdateScrollRange();
    void RepaintRow(int index);
    void ScrollTo(int index);

    QStringList m_rows;
    int m_selected = -1;
    int m_caret = 0;  // the row the keyboard moves from
};
