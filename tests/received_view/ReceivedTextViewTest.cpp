/*
 * Drives the received-text box as a widget: wrapping, scrolling, selecting, copying, the context
 * menu and what it paints. Text goes into a ReceivedText first and the view is told through
 * Refresh, after which the rows are read back through RowText. MonoBox has a width of a known
 * number of columns, for tests whose rows are written out; PageBox takes its width from the
 * dialog's font, for tests that compare one box with another. Simulated keys and mouse actions are
 * checked against the stored units, line breaks included.
 */
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <random>

#include "exchange/pages/ReceivedTextView.h"
#include "exchange/received/ReceivedText.h"
#include "platform/qt/DialogBuilder.h"
#include "resources/ResourceIds.h"

namespace {

QStringList Rows(const ReceivedTextView& view) {
    QStringList rows;
    for (std::size_t row = 0; row < view.RowCount(); ++row) {
        rows << view.RowText(row);
    }
    return rows;
}

std::u16string Units(const QString& text) {
    return text.toStdU16String();
}

// A view in a monospaced font, wrapping after a given number of columns, so
// that where rows end can be written down exactly.
struct MonoBox {
    // Declared before the view, which is built on it: members are constructed in this order, and
    // the text is destroyed after the view.
    ReceivedText text;
    ReceivedTextView view{text};
    qreal column = 0;
    int rowHeight = 0;

    // The box is shown before it is measured, and its height is set to the frame plus whole rows,
    // so that exactly the given number of rows is visible. The scroll tests count on this.
    explicit MonoBox(int columns, int rows = 8) {
        QFont mono(QStringLiteral("DejaVu Sans Mono"));
        mono.setPixelSize(12);
        view.setFont(mono);
        column = QFontMetricsF(mono).horizontalAdvance(QLatin1Char('x'));
        rowHeight = QFontMetrics(mono).height();
        view.show();
        const int frame = view.height() - view.viewport()->height();
        view.resize(view.width(), frame + rows * rowHeight);
        SetColumns(columns);
    }

    void SetColumns(int columns) {
        // What the view's width holds besides the wrapping width. The half column added below
        // absorbs rounding without making room for another character: 4 columns become 4.5, so a
        // fourth letter fits and a fifth does not.
        const int chrome = view.width() - int(view.WrapWidth());
        view.resize(chrome + int(columns * column + column / 2), view.height());
    }

    void Append(const QString& piece) {
        text.Append(Units(piece));
        view.Refresh();
    }

    // The middle of the left half of a column, where a click lands before it.
    QPoint At(int column, int row) const {
        // Rows are counted from the top of the viewport, so they match the text's rows only while
        // the view is not scrolled. At(1, 0) on abc puts the cursor between a and b.
        return QPoint(2 + int((column + 0.25) * this->column), row * rowHeight + rowHeight / 2);
    }
};

// The page's box: its size and font, as the received-data page builds it.
struct PageBox {
    ReceivedText text;
    ReceivedTextView view{text};

    // The geometry is in dialog units, which scale with the dialog's font, so the row width in
    // pixels is not known beforehand. Tests using this box therefore compare boxes with each other
    // instead of spelling out rows.
    PageBox() {
        const DialogTemplate& page = *FindDialogTemplate(IDD_RECE);
        const QFont font = DialogFont(page);
        view.setFont(font);
        view.setGeometry(MapDialogRect(48, 18, 228, 101, DialogUnits(page)));
        view.show();
    }
};

// Received text of many kinds, in a fixed pseudo-random order.
QString MixedText(std::size_t units, unsigned seed) {
    // Pieces are added whole, so the text may run past the requested length. A CR piece followed
    // by an LF piece also forms one CR LF break, and the marks come only after their letters.
    static const QString kPieces[] = {
        QStringLiteral("0123456789"),
        QStringLiteral("ABC-123456-XYZ"),
        QStringLiteral(" "),
        QStringLiteral("word "),
        QStringLiteral("\r\n"),
        QStringLiteral("\n"),
        QStringLiteral("\r"),
        QStringLiteral("\t"),
        QString::fromUtf16(u"条形码扫描"),
        QString::fromUtf16(u"ｱｲｳｴｵ"),
        QString::fromUtf16(u"e\u0301a\u0308"),
        QString::fromUtf16(u"\U0001F600\U00020BB7"),
        QString(200, QLatin1Char('x')),
    };
    std::mt19937 random(seed);
    QString text;
    while (std::size_t(text.size()) < units) {
        text += kPieces[random() % std::size(kPieces)];
    }
    return text;
}

}  // namespace

// Qt Test runs the private slots as tests, initTestCase first; a slot whose name ends in _data
// fills the table that the slot without that ending is run over, once per row.
class ReceivedTextViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // A missing font is replaced by another without an error, and the written-out rows hold
        // only for equal character widths. A failure here keeps the tests after it from running.
        QVERIFY2(QFontInfo(QFont(QStringLiteral("DejaVu Sans Mono"))).fixedPitch(),
                 "the wrapping tests need DejaVu Sans Mono");
    }

    void wrapsAsAppended_data() {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QStringList>("rows");

        QTest::newRow("long line without spaces")
            << QStringList{"abcdefghij"} << 4 << QStringList{"abcd", "efgh", "ij"};
        QTest::newRow("words wrap after spaces")
            << QStringList{"hello world foo"} << 8 << QStringList{"hello ", "world ", "foo"};
        QTest::newRow("a space at the edge hangs")
            << QStringList{"abcd efgh"} << 4 << QStringList{"abcd ", "efgh"};
        QTest::newRow("a word longer than a row breaks anywhere")
            << QStringList{"ab cdefghijkl"} << 4 << QStringList{"ab ", "cdef", "ghij", "kl"};
        // The last row must be wrapped again as it grows: after the third piece "i j" fits, but
        // with kl it needs five columns, so j moves down to join kl.
        QTest::newRow("a line grows over appends") << QStringList{"abc", "def", "ghi j", "kl"} << 4
                                                   << QStringList{"abcd", "efgh", "i ", "jkl"};
        QTest::newRow("each kind of break")
            << QStringList{"a\r\nb\nc\rd"} << 10 << QStringList{"a", "b", "c", "d"};
        QTest::newRow("LF CR is two breaks")
            << QStringList{"ab\n\rcd"} << 10 << QStringList{"ab", "", "cd"};
        QTest::newRow("CR CR LF is two breaks")
            << QStringList{"ab\r\r\ncd"} << 10 << QStringList{"ab", "", "cd"};
        QTest::newRow("blank lines") << QStringList{"\r\n\r\n"} << 10 << QStringList{"", "", ""};
        QTest::newRow("CR LF split over appends")
            << QStringList{"ab\r", "\ncd"} << 10 << QStringList{"ab", "cd"};
        QTest::newRow("CR then CR over appends")
            << QStringList{"ab\r", "\rcd"} << 10 << QStringList{"ab", "", "cd"};
        QTest::newRow("one unit at a time")
            << QStringList{"a", "\r", "\n", "\n", "b", "\r"} << 10 << QStringList{"a", "", "b", ""};
        QTest::newRow("a final break shows an empty row")
            << QStringList{"ab\r\n"} << 10 << QStringList{"ab", ""};
        QTest::newRow("a line a little too long for a row")
            << QStringList{"abcde\r\ngh"} << 4 << QStringList{"abcd", "e", "gh"};
        QTest::newRow("a break ends a row that is full")
            << QStringList{"abcd\r", "\nef"} << 4 << QStringList{"abcd", "ef"};
        QTest::newRow("marks stay with their letter")
            << QStringList{QString::fromUtf16(u"e\u0301e\u0301e\u0301")} << 2
            << QStringList{QString::fromUtf16(u"e\u0301e\u0301"), QString::fromUtf16(u"e\u0301")};
        QTest::newRow("a mark arriving later joins its letter")
            << QStringList{"ee", QString::fromUtf16(u"\u0301")} << 1
            << QStringList{"e", QString::fromUtf16(u"e\u0301")};
        // Marks take no width, so a limit of 1024 units ends the row: the letter and 1023 marks
        // fill it, and the other 1023 go to the next.
        const QString marks1023(1023, QChar(0x301));
        QTest::newRow("a flood of marks still ends rows")
            << QStringList{"e" + marks1023 + marks1023} << 4
            << QStringList{"e" + marks1023, marks1023};
        // The tab goes from column 2 to the stop at column 8, c takes the ninth column and d has
        // none left.
        QTest::newRow("a tab reaches the next stop")
            << QStringList{"ab\tcd"} << 9 << QStringList{"ab\tc", "d"};
    }

    void wrapsAsAppended() {
        QFETCH(QStringList, pieces);
        QFETCH(int, columns);
        QFETCH(QStringList, rows);

        // Wraps piece by piece, then the same text in a second box with one Refresh; both must
        // agree with the written rows, so the division into pieces leaves no trace.
        MonoBox incremental(columns);
        for (const QString& piece : pieces) {
            incremental.Append(piece);
        }
        QCOMPARE(Rows(incremental.view), rows);

        MonoBox atOnce(columns);
        atOnce.Append(pieces.join(QString()));
        QCOMPARE(Rows(atOnce.view), rows);
    }

    void appendingInBlocksGivesTheRowsOfAllAtOnce() {
        const QString whole = MixedText(60000, 7);
        PageBox atOnce;
        atOnce.text.Append(Units(whole));
        atOnce.view.Refresh();
        const QStringList rows = Rows(atOnce.view);
        QVERIFY(rows.size() > 1000);
        for (const QString& row : rows) {
            // No row starts inside a surrogate pair or before a mark.
            QVERIFY(row.isEmpty() || !row.front().isLowSurrogate());
            QVERIFY(row.isEmpty() || row.front().category() != QChar::Mark_NonSpacing);
        }

        // One unit at a time parts each CR LF and each surrogate pair between two appends; blocks
        // of 7 and 4096 can part them only where a block ends.
        for (const int blockSize : {1, 7, 4096}) {
            PageBox incremental;
            for (qsizetype at = 0; at < whole.size(); at += blockSize) {
                incremental.text.Append(Units(whole.mid(at, blockSize)));
                incremental.view.Refresh();
            }
            QCOMPARE(Rows(incremental.view), rows);
        }
    }

    // Text below U+0100 is wrapped from a table of advances while it is
    // stored one byte a unit. Stored two bytes a unit, as it is in a chunk of
    // storage that also holds wider text, it gives the same rows: the first
    // 64 Ki units are stored narrow in both boxes, the rest only in one.
    void latin1TextWrapsAlikeStoredEitherWay() {
        static const QString kPieces[] = {
            QStringLiteral("0123456789"),
            QStringLiteral("word "),
            QStringLiteral(" "),
            QStringLiteral("  "),
            QStringLiteral("\r\n"),
            QStringLiteral("\n"),
            QStringLiteral("\r"),
            QStringLiteral("\t"),
            QString::fromUtf16(u"caf\u00E9 \u00FF"),
            QString::fromUtf16(u"soft\u00ADhyphen\u00AD\u00AD"),
            QString::fromUtf16(u"no\u00A0break"),
            QString(200, QLatin1Char('x')),
        };
        std::mt19937 random(5);
        QString latin1;
        while (latin1.size() < 100000) {
            latin1 += kPieces[random() % std::size(kPieces)];
        }
        PageBox narrow;
        narrow.text.Append(Units(latin1));
        narrow.view.Refresh();
        PageBox wide;
        // The added break starts with CR, so it stays a break of its own even if the text happens
        // to end in CR; a bare LF would join that CR and remove a row. The one wide character
        // after it gives exactly one more row.
        wide.text.Append(Units(latin1 + QString::fromUtf16(u"\r\n\u4E2D")));
        wide.view.Refresh();

        const QStringList rows = Rows(narrow.view);
        QVERIFY(rows.size() > 1000);
        QCOMPARE(Rows(wide.view), rows + QStringList{QString::fromUtf16(u"\u4E2D")});
    }

    void aNewWidthOrFontWrapsEverythingAgain() {
        const QString whole = MixedText(20000, 11);
        PageBox box;
        box.text.Append(Units(whole));
        box.view.Refresh();

        // Builds a new view on the same text, with the box's present font and size, as the
        // standard to compare with: it has no earlier rows that could be left over.
        const auto rowsOfAFreshView = [&] {
            ReceivedTextView fresh(box.text);
            fresh.setFont(box.view.font());
            fresh.resize(box.view.size());
            fresh.show();
            return Rows(fresh);
        };
        box.view.resize(box.view.width() + 57, box.view.height());
        QCOMPARE(Rows(box.view), rowsOfAFreshView());

        QFont bigger = box.view.font();
        bigger.setPointSize(bigger.pointSize() + 5);
        // Counted before the change: larger letters must give more rows, which shows that the new
        // font reached the wrapping and the two views do not merely agree on old widths.
        const qsizetype before = Rows(box.view).size();
        box.view.setFont(bigger);
        QCOMPARE(Rows(box.view), rowsOfAFreshView());
        QVERIFY(Rows(box.view).size() > before);
    }

    void aBoxOnAHiddenPageWrapsAtItsOwnWidth() {
        const QString whole = MixedText(5000, 3);
        PageBox shown;
        shown.text.Append(Units(whole));
        shown.view.Refresh();

        // Never shown. Qt holds back resize events for a hidden widget until it is shown, so the
        // view has to take its wrapping width from the geometry it was given.
        QWidget hiddenPage;
        ReceivedText text;
        auto* view = new ReceivedTextView(text, &hiddenPage);
        view->setFont(shown.view.font());
        view->setGeometry(shown.view.geometry());
        text.Append(Units(whole));
        view->Refresh();
        QCOMPARE(view->WrapWidth(), shown.view.WrapWidth());
        QCOMPARE(Rows(*view), Rows(shown.view));
    }

    void clearShowsAnEmptyBoxThenOnlyWhatCameAfter() {
        MonoBox box(10, 4);
        for (int i = 0; i < 20; ++i) {
            box.Append(QStringLiteral("line %1\r\n").arg(i));
        }
        box.view.SelectAll();
        box.view.ScrollToEnd();
        const QColor base = box.view.palette().color(QPalette::Base);
        // Compares each pixel of the viewport with the background colour, so a leftover letter or
        // selection colour would show.
        const auto paintsOnlyBase = [&] {
            const QImage image = box.view.viewport()->grab().toImage();
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (image.pixelColor(x, y) != base) {
                        return false;
                    }
                }
            }
            return true;
        };
        // Shows first that the check can fail, with text and selection on screen; otherwise its
        // success after Clear would mean little.
        QVERIFY(!paintsOnlyBase());

        box.text.Clear();
        box.view.Refresh();
        QCOMPARE(Rows(box.view), QStringList{""});
        QCOMPARE(box.view.SelectedText(), QString());
        QCOMPARE(box.view.verticalScrollBar()->maximum(), 0);
        QVERIFY(paintsOnlyBase());

        // Ends the old text with CR, then clears it. If that CR were remembered, the LF below
        // would count as its second half and the empty first row would be missing.
        box.Append(QStringLiteral("next\r"));
        box.text.Clear();
        box.view.Refresh();
        // An LF after the Clear follows nothing: it is a break of its own.
        box.Append(QStringLiteral("\nnew"));
        QCOMPARE(Rows(box.view), (QStringList{"", "new"}));
    }

    void keysSelectTheStoredText_data() {
        QTest::addColumn<QList<QKeyCombination>>("keys");
        QTest::addColumn<QString>("selected");

        const auto shift = [](Qt::Key key) { return QKeyCombination(Qt::ShiftModifier, key); };
        // From the start, three steps pass the letters and the fourth passes both units of CR LF,
        // so four keys select five units.
        QTest::newRow("over a CR LF in one step")
            << QList{shift(Qt::Key_Right), shift(Qt::Key_Right), shift(Qt::Key_Right),
                     shift(Qt::Key_Right)}
            << "abc\r\n";
        QTest::newRow("down two rows")
            << QList{shift(Qt::Key_Down), shift(Qt::Key_Down)} << "abc\r\ndef\n";
        QTest::newRow("to the end of the row") << QList{shift(Qt::Key_End)} << "abc";
        QTest::newRow("to the end of the text")
            << QList{QKeyCombination(Qt::ShiftModifier | Qt::ControlModifier, Qt::Key_End)}
            << "abc\r\ndef\nghij\rkl";
        QTest::newRow("back over a lone CR")
            << QList{QKeyCombination(Qt::ControlModifier, Qt::Key_End), shift(Qt::Key_Left),
                     shift(Qt::Key_Left), shift(Qt::Key_Left)}
            << "\rkl";
        QTest::newRow("select all")
            << QList{QKeyCombination(Qt::ControlModifier, Qt::Key_A)} << "abc\r\ndef\nghij\rkl";
    }

    void keysSelectTheStoredText() {
        QFETCH(QList<QKeyCombination>, keys);
        QFETCH(QString, selected);

        MonoBox box(10);
        box.Append(QStringLiteral("abc\r\ndef\nghij\rkl"));
        for (const QKeyCombination key : keys) {
            QTest::keyClick(&box.view, key.key(), key.keyboardModifiers());
        }
        QCOMPARE(box.view.SelectedText(), selected);

        // Emptied first so that a copy that did nothing cannot pass on what an earlier row of the
        // table left there.
        QApplication::clipboard()->clear();
        QTest::keyClick(&box.view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), selected);
    }

    void mouseDragSelectsTheStoredText() {
        MonoBox box(10);
        box.Append(QStringLiteral("abc\r\ndef\nghij\rkl"));
        QWidget* area = box.view.viewport();
        // Pressed between a and b, released between g and h: both ends fall on the near side of
        // their column.
        QTest::mousePress(area, Qt::LeftButton, {}, box.At(1, 0));
        QTest::mouseMove(area, box.At(1, 2));
        QTest::mouseRelease(area, Qt::LeftButton, {}, box.At(1, 2));
        QCOMPARE(box.view.SelectedText(), QStringLiteral("bc\r\ndef\ng"));

        // Shift keeps the start before b and moves only the end. Row 3 holds kl, so column 2 is
        // past its last letter and the end becomes that of the text.
        QTest::mouseClick(area, Qt::LeftButton, Qt::ShiftModifier, box.At(2, 3));
        QCOMPARE(box.view.SelectedText(), QStringLiteral("bc\r\ndef\nghij\rkl"));

        QApplication::clipboard()->clear();
        box.view.Copy();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("bc\r\ndef\nghij\rkl"));
    }

    void contextMenuSelectsAllAndCopies() {
        MonoBox box(10);
        box.Append(QStringLiteral("abc\r\ndef"));

        // Opens the box's context menu, notes its entries and picks one.
        const auto choose = [&](const QString& entry) {
            QStringList entries;
            // Set before the event is sent, because the open menu holds sendEvent in its own event
            // loop and the timer fires inside that loop. The list is filled by the time it is
            // returned, as sendEvent comes back only after the menu has closed.
            QTimer::singleShot(0, [&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu) {
                    return;
                }
                QAction* chosen = nullptr;
                for (QAction* action : menu->actions()) {
                    if (!action->isSeparator()) {
                        entries << action->text() + (action->isEnabled() ? "" : " (off)");
                    }
                    if (action->text() == entry) {
                        chosen = action;
                    }
                }
                menu->close();
                if (chosen) {
                    chosen->trigger();
                }
            });
            const QPoint at(5, 5);
            QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                                    box.view.viewport()->mapToGlobal(at));
            QApplication::sendEvent(box.view.viewport(), &event);
            return entries;
        };

        // Nothing is selected yet, so Copy is disabled; choosing Select All is what makes it
        // available in the second menu.
        QCOMPARE(choose(QStringLiteral("Select &All")),
                 (QStringList{"&Copy (off)", "Select &All"}));
        QCOMPARE(box.view.SelectedText(), QStringLiteral("abc\r\ndef"));

        QApplication::clipboard()->clear();
        QCOMPARE(choose(QStringLiteral("&Copy")), (QStringList{"&Copy", "Select &All"}));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("abc\r\ndef"));
    }

    // While text streams in, the scroll bar's range follows the rows when
    // the held repaints resume, with nothing else asking about the bar.
    void theScrollBarCatchesUpWhenRepaintsResume() {
        MonoBox box(10, 5);
        for (int i = 0; i < 100; ++i) {
            box.Append(QStringLiteral("line %1\r\n").arg(i));
            box.view.ScrollToEnd();
        }
        // The 100 lines end in a break, which adds an empty row: 101 rows less the 5 visible leave
        // 96.
        const int hidden = int(box.view.RowCount() - box.view.VisibleRowCount());
        QCOMPARE(hidden, 96);
        const QScrollBar* bar = box.view.verticalScrollBar();
        // The bar is brought up to date later, from the event loop, so the check waits for its
        // maximum; the value and page step are expected to be right by the same moment.
        QTRY_COMPARE(bar->maximum(), hidden);
        QCOMPARE(bar->value(), hidden);
        QCOMPARE(bar->pageStep(), 5);
    }

    void scrollsByKeysWheelAndToTheEnd() {
        MonoBox box(10, 5);
        for (int i = 0; i < 100; ++i) {
            box.Append(QStringLiteral("line %1\r\n").arg(i));
        }
        const std::size_t visible = box.view.VisibleRowCount();
        QCOMPARE(visible, std::size_t(5));
        QCOMPARE(box.view.FirstVisibleRow(), std::size_t(0));

        box.view.ScrollToEnd();
        QCOMPARE(box.view.FirstVisibleRow() + visible, box.view.RowCount());
        // The row before the last, because the final break leaves an empty row at the end.
        QCOMPARE(box.view.RowText(box.view.RowCount() - 2), QStringLiteral("line 99"));

        // More text while the user reads higher up does not move the view.
        QTest::keyClick(&box.view, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(box.view.FirstVisibleRow(), std::size_t(0));
        box.Append(QStringLiteral("line 100\r\n"));
        QCOMPARE(box.view.FirstVisibleRow(), std::size_t(0));

        QTest::keyClick(&box.view, Qt::Key_PageDown);
        QCOMPARE(box.view.FirstVisibleRow(), visible);
        QTest::keyClick(&box.view, Qt::Key_PageUp);
        QCOMPARE(box.view.FirstVisibleRow(), std::size_t(0));

        QTest::keyClick(&box.view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(box.view.FirstVisibleRow() + visible, box.view.RowCount());

        // An angle delta of +120 is one notch away from the user, which scrolls up. The check asks
        // only that the end is no longer in view, since the number of rows a notch moves is not
        // fixed here.
        QWheelEvent wheel(QPointF(5, 5), box.view.viewport()->mapToGlobal(QPointF(5, 5)), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box.view.viewport(), &wheel);
        QVERIFY(box.view.FirstVisibleRow() + visible < box.view.RowCount());
    }
};

QTEST_MAIN(ReceivedTextViewTest)
#include "ReceivedTextViewTest.moc"
