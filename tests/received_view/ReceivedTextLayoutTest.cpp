/*
 * Checks how received text is cut into rows and how positions move across them, with made-up
 * character widths so that the expected rows can be worked out by hand. Text is appended to a
 * ReceivedText, a ReceivedTextLayout built on it takes up the addition when TakeIn is called, and
 * Rows reads the result back as strings. Fixed cases pin down the wrapping rules, and a seeded
 * random test checks that the rows do not depend on how the text was divided into appends.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "exchange/received/ReceivedText.h"
#include "exchange/received/ReceivedTextLayout.h"

namespace {

// Widths that make every row's end easy to work out: most characters 10 px,
// W and wide characters 20, combining marks none; tab stops every 40 px.
double Advance(char32_t c) {
    if (c == U'\u0301') {
        return 0;
    }
    if (c == U'W' || c >= 0x3000) {
        return 20;
    }
    return 10;
}

std::unique_ptr<CharAdvances> TestAdvances() {
    return std::make_unique<CharAdvances>(Advance, 40);
}

// Takes each row from start to end, which leaves out its line break: that lies between end and
// next. The layout must already have taken in the text.
std::vector<std::u16string> Rows(const ReceivedText& text, const ReceivedTextLayout& layout) {
    std::vector<std::u16string> rows;
    for (std::size_t row = 0; row < layout.RowCount(); ++row) {
        const ReceivedTextLayout::Row r = layout.RowAt(row);
        rows.push_back(text.Substring(r.start, r.end));
    }
    return rows;
}

struct WrapCase {
    const char* name;
    double width;
    std::vector<std::u16string> appends;
    std::vector<std::u16string> rows;
};

// 1501 units but only 10 px wide, so width never ends its row. The limit of 1024 units does: the
// letter with 1023 marks, then the other 477 marks.
const std::u16string kMarks1500 = u"a" + std::u16string(1500, u'\u0301');

// At 55 px, hello takes 50 and its space ends at 60, yet stays on the row. At 45 px, a tab after
// one letter reaches the stop at 40 and b would end at 50, so b wraps.
const WrapCase kWrapCases[] = {
    {"line ends of every kind", 1000, {u"a\r\nb\nc\rd"}, {u"a", u"b", u"c", u"d"}},
    {"CR LF split over two appends is one break", 1000, {u"a\r", u"\nb"}, {u"a", u"b"}},
    {"a break at the end starts an empty row", 1000, {u"a\n"}, {u"a", u""}},
    {"wraps after the last space, which may stick out",
     55,
     {u"hello world"},
     {u"hello ", u"world"}},
    {"a word longer than the row breaks anywhere", 35, {u"abcdefg"}, {u"abc", u"def", u"g"}},
    {"only the first space after a word sticks out", 25, {u"a   b"}, {u"a ", u"  ", u"b"}},
    {"a mark stays with its letter", 15, {u"ae\u0301"}, {u"a", u"e\u0301"}},
    {"a mark after a space stays with it", 25, {u"a \u0301b"}, {u"a \u0301", u"b"}},
    {"a surrogate pair is never split", 25, {u"a\U0001F600b"}, {u"a", u"\U0001F600", u"b"}},
    {"a tab goes to the next stop", 55, {u"a\tb"}, {u"a\tb"}},
    {"a tab past the edge", 45, {u"a\tb"}, {u"a\t", u"b"}},
    {"wide characters", 50, {u"\u4E2D\u6587\u5B57"}, {u"\u4E2D\u6587", u"\u5B57"}},
    {"a Latin-1 line that fits ends at its break", 100, {u"abc def\nxyz"}, {u"abc def", u"xyz"}},
    {"a Latin-1 line that does not fit", 35, {u"ab cd ef"}, {u"ab ", u"cd ", u"ef"}},
    {"Latin-1 after wider text in one row", 60, {u"\u4E2Da b\u00E9c"}, {u"\u4E2Da ", u"b\u00E9c"}},
    {"zero-width text stops at 1024 units",
     1000,
     {kMarks1500},
     {kMarks1500.substr(0, 1024), kMarks1500.substr(1024)}},
};

TEST(ReceivedTextLayout, WrapsEachCase) {
    for (const WrapCase& c : kWrapCases) {
        ReceivedText text;
        ReceivedTextLayout layout(text, TestAdvances(), c.width);
        // Taking in after each piece makes the layout extend rows it has already made, as when an
        // LF completes a CR that had ended a row.
        for (const std::u16string& piece : c.appends) {
            text.Append(piece);
            layout.TakeIn();
        }
        EXPECT_EQ(Rows(text, layout), c.rows) << c.name;
    }
}

// Whatever pieces the text arrives in, the rows are those of the whole text
// wrapped at once, and they cover it: each row starts where the one before
// ends, past its line break.
TEST(ReceivedTextLayout, AppendingInPiecesGivesTheRowsOfTheWhole) {
    const std::u16string alphabet[] = {u"a",      u"b",      u" ",         u"  ", u"W",
                                       u"\r",     u"\n",     u"\r\n",      u"\t", u"\u00E9",
                                       u"\u4E2D", u"\u0301", u"\U0001F600"};
    std::mt19937 random(7);
    // 15 px is less than a W or a wide character needs, so here a row must accept a character
    // wider than itself.
    for (const double width : {15.0, 35.0, 55.0, 1000.0}) {
        for (int round = 0; round < 40; ++round) {
            ReceivedText pieces;
            ReceivedTextLayout grown(pieces, TestAdvances(), width);
            std::u16string whole;
            for (int i = 0; i < 30; ++i) {
                std::u16string piece;
                // From 0 to 11 picks, so an append may also be empty, and a CR and its LF or a
                // letter and its mark may fall into different pieces.
                for (int n = int(random() % 12); n > 0; --n) {
                    piece += alphabet[random() % std::size(alphabet)];
                }
                whole += piece;
                pieces.Append(piece);
                grown.TakeIn();
            }
            ReceivedText all;
            all.Append(whole);
            ReceivedTextLayout once(all, TestAdvances(), width);
            once.TakeIn();
            ASSERT_EQ(Rows(pieces, grown), Rows(all, once)) << "width " << width;

            std::size_t start = 0;
            for (std::size_t row = 0; row < once.RowCount(); ++row) {
                const ReceivedTextLayout::Row r = once.RowAt(row);
                ASSERT_EQ(r.start, start);
                ASSERT_LE(r.end, r.next);
                start = r.next;
            }
            EXPECT_EQ(once.RowAt(once.RowCount() - 1).end, whole.size());
        }
    }
}

TEST(ReceivedTextLayout, FindsRowsPastEveryCheckpoint) {
    ReceivedText text;
    ReceivedTextLayout layout(text, TestAdvances(), 1000);
    for (int i = 0; i < 100; ++i) {
        text.Append(u"a\n");
    }
    layout.TakeIn();
    ASSERT_EQ(layout.RowCount(), 101u);
    // Each a with its break is two units, so row 7 starts at 14. The hundredth break starts an
    // empty last row at 200, which has no break of its own to look up.
    for (std::size_t row = 0; row < 101; ++row) {
        EXPECT_EQ(layout.RowStart(row), 2 * row);
        EXPECT_EQ(layout.RowOf(2 * row), row);
        if (row < 100) {
            EXPECT_EQ(layout.RowOf(2 * row + 1), row) << "the line break is its row's";
        }
    }
}

TEST(ReceivedTextLayout, MovesTheCursorByCharactersAndRows) {
    // Positions: a 0, b 1, CR LF 2 and 3, e 4, its mark 5, the pair 6 and 7, x 8, end 9.
    ReceivedText text;
    text.Append(u"ab\r\ne\u0301\U0001F600x");
    ReceivedTextLayout layout(text, TestAdvances(), 1000);
    layout.TakeIn();
    // A break is one step, a mark goes with its letter, a pair is one character.
    EXPECT_EQ(layout.NextPosition(1), 2u);
    EXPECT_EQ(layout.NextPosition(2), 4u);
    EXPECT_EQ(layout.PreviousPosition(4), 2u);
    EXPECT_EQ(layout.NextPosition(4), 6u);
    EXPECT_EQ(layout.NextPosition(6), 8u);
    EXPECT_EQ(layout.PreviousPosition(8), 6u);
    EXPECT_EQ(layout.PreviousPosition(0), 0u);
    EXPECT_EQ(layout.NextPosition(9), 9u);
    // Up and down keep the x: past e and its mark (10 px) is past a (10 px).
    EXPECT_EQ(layout.PositionRowsAway(6, -1), 1u);
    EXPECT_EQ(layout.PositionRowsAway(1, 1), 6u);
    EXPECT_EQ(layout.PositionRowsAway(0, 5), 4u) << "held to the last row";
    // Only places where the cursor may stand are listed, with the x of each: 10 px for e and its
    // mark, 20 for the pair, 10 for x. PositionAtX picks the nearer one, so 21 lies past the
    // middle of 10 and 30 and gives 8.
    const ReceivedTextLayout::RowLayout second = layout.LayoutOf(layout.RowAt(1));
    EXPECT_EQ(second.positions, (std::vector<std::size_t>{4, 6, 8, 9}));
    EXPECT_EQ(second.xs, (std::vector<double>{0, 10, 30, 40}));
    EXPECT_EQ(ReceivedTextLayout::PositionAtX(second, 4), 4u);
    EXPECT_EQ(ReceivedTextLayout::PositionAtX(second, 21), 8u);
    EXPECT_EQ(ReceivedTextLayout::PositionAtX(second, 99), 9u);
}

TEST(ReceivedTextLayout, ClearStartsOverAndANewWidthWrapsAll) {
    ReceivedText text;
    ReceivedTextLayout layout(text, TestAdvances(), 1000);
    text.Append(u"first line\nsecond");
    EXPECT_EQ(layout.TakeIn(), ReceivedTextLayout::Change::Appended);
    EXPECT_EQ(layout.TakeIn(), ReceivedTextLayout::Change::None);

    // Refilled before the layout looks again: one TakeIn must report the clearing and also take in
    // the new text.
    text.Clear();
    text.Append(u"abc def");
    EXPECT_TRUE(layout.Stale());
    EXPECT_EQ(layout.TakeIn(), ReceivedTextLayout::Change::Cleared);
    EXPECT_FALSE(layout.Stale());
    EXPECT_EQ(Rows(text, layout), (std::vector<std::u16string>{u"abc def"}));

    layout.Rewrap(45);
    EXPECT_EQ(Rows(text, layout), (std::vector<std::u16string>{u"abc ", u"def"}));
    // At 20 px a character, 45 px holds two, so abc no longer fits and breaks inside the word.
    layout.SetAdvances(std::make_unique<CharAdvances>([](char32_t) { return 20.0; }, 80));
    layout.Rewrap(45);
    EXPECT_EQ(Rows(text, layout), (std::vector<std::u16string>{u"ab", u"c ", u"de", u"f"}));
}

}  // namespace
