#include <QScrollBar>
#include <QTest>

#include "platform/qt/ListBox.h"

namespace {

struct ShownList {
    ListBox list{nullptr, true};

    explicit ShownList(int rows) {
        list.resize(200, 100);
        for (int i = 0; i < rows; ++i) {
            list.AddString(QStringLiteral("row %1").arg(i));
        }
        list.show();
    }
    int RowHeight() const { return list.fontMetrics().height(); }
    int RowsInSight() const { return list.viewport()->height() / RowHeight(); }
    int TopRow() const { return list.verticalScrollBar()->value(); }
    void ClickRow(int inSight) {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                          QPoint(10, inSight * RowHeight() + RowHeight() / 2));
    }
};

}  // namespace

class ListBoxTest : public QObject {
    Q_OBJECT

private slots:
    // Rows follow deletions; a deleted selected row leaves none selected.
    void deletingRowsKeepsTheSelectionOnItsRow() {
        ShownList shown(5);
        shown.list.SetCurSel(3);
        shown.list.DeleteString(1);
        QCOMPARE(shown.list.GetCount(), 4);
        QCOMPARE(shown.list.GetText(1), QStringLiteral("row 2"));
        QCOMPARE(shown.list.GetCurSel(), 2);
        QCOMPARE(shown.list.GetText(shown.list.GetCurSel()), QStringLiteral("row 3"));
        shown.list.DeleteString(3);  // below the selection
        QCOMPARE(shown.list.GetCurSel(), 2);
        shown.list.DeleteString(2);
        QCOMPARE(shown.list.GetCurSel(), -1);
        shown.list.DeleteString(7);  // no such row: nothing happens
        QCOMPARE(shown.list.GetCount(), 2);
        shown.list.ResetContent();
        QCOMPARE(shown.list.GetCount(), 0);
        QCOMPARE(shown.list.GetCurSel(), -1);
    }

    // The user selects with the mouse and the keyboard; the selected row is
    // always brought into sight and drawn highlighted.
    void userSelects() {
        ShownList shown(100);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.list));
        QVERIFY(shown.RowsInSight() > 1 && shown.RowsInSight() < 100);
        shown.list.setFocus();

        shown.ClickRow(1);
        QCOMPARE(shown.list.GetCurSel(), 1);
        QTest::keyClick(&shown.list, Qt::Key_Down);
        QCOMPARE(shown.list.GetCurSel(), 2);

        QTest::keyClick(&shown.list, Qt::Key_End);
        QCOMPARE(shown.list.GetCurSel(), 99);
        QCOMPARE(shown.TopRow(), 100 - shown.RowsInSight());
        shown.ClickRow(0);
        QCOMPARE(shown.list.GetCurSel(), shown.TopRow());

        QTest::keyClick(&shown.list, Qt::Key_PageUp);
        QCOMPARE(shown.list.GetCurSel(), 99 - 2 * shown.RowsInSight() + 1);
        QTest::keyClick(&shown.list, Qt::Key_Home);
        QCOMPARE(shown.list.GetCurSel(), 0);
        QCOMPARE(shown.TopRow(), 0);

        // Below the last row of a short list, a click selects nothing new.
        ShownList few(2);
        few.list.SetCurSel(1);
        few.ClickRow(3);
        QCOMPARE(few.list.GetCurSel(), 1);

        // Drawn: the selected row in the highlight colour, the others not.
        shown.list.SetCurSel(2);
        const QImage image = shown.list.viewport()->grab().toImage();
        const QColor highlight = shown.list.palette().color(QPalette::Highlight);
        const int x = shown.list.viewport()->width() - 5;
        QCOMPARE(image.pixelColor(x, 2 * shown.RowHeight() + shown.RowHeight() / 2), highlight);
        QVERIFY(image.pixelColor(x, shown.RowHeight() / 2) != highlight);
    }
};

QTEST_MAIN(ListBoxTest)
#include "ListBoxTest.moc"
