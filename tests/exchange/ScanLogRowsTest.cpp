#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/ScanLogRows.h"

namespace {

// The text column of each row, the rows as ScanLogCsv writes them with the
// time "t" for every moment; only texts without commas or quotes are used.
std::vector<std::string> Texts(std::string_view rows) {
    std::vector<std::string> texts;
    while (!rows.empty()) {
        const std::size_t end = rows.find("\r\n");
        const std::string_view row = rows.substr(0, end);
        texts.emplace_back(row.substr(row.rfind(',') + 1));
        rows.remove_prefix(end + 2);
    }
    return texts;
}

// Pieces of text as one connection's reads give them, line ends and zero
// units anywhere, also inside and across the runs of units read together.
TEST(ScanLogRows, CutsLinesAtEveryLineEndAndLeavesZeroUnitsOut) {
    const struct {
        const char* name;
        std::vector<std::u16string> pieces;
        std::vector<std::string> rows;  // after the connection has left
    } cases[] = {
        {"line ends", {u"A1\r\nB2\nC3\rD4\r\n"}, {"A1", "B2", "C3", "D4"}},
        {"CR and LF in two pieces", {u"G7\r", u"\nH8\n"}, {"G7", "H8"}},
        {"a line in pieces", {u"ab", u"c", u"d\r\n"}, {"abcd"}},
        {"zero units", {std::u16string(u"a\0b\r\n\0", 6)}, {"ab"}},
        {"CR, zero, LF", {std::u16string(u"x\r\0\ny\n", 6)}, {"x", "y"}},
        {"CR, zero, text", {std::u16string(u"x\r\0z\n", 5)}, {"x", "z"}},
        {"long lines",
         {std::u16string(u"ABCDEFGHIJ\0KLMNOPQRSTUVWXYZ\r", 28),
          std::u16string(u"\0\nABCDEFGHIJKLMNOPQRSTUVWXYZ0123\nabcdefghijklmnopqr", 51)},
         {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "abcdefghijklmnopqr"}},
        {"only zeros", {std::u16string(u"\0\0\0", 3)}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScanLogRows rows;
        const int connection = 0;
        rows.Add(&connection, "127.0.0.1", 80);
        ScanLogMoment now;
        for (const std::u16string& piece : c.pieces) {
            rows.Receive(&connection, piece, now);
            ++now.steadyMillis;
        }
        rows.Remove(&connection);
        EXPECT_EQ(Texts(rows.Rows()), c.rows);
    }
}

// Text that waited two seconds for its line's end became a row; the line
// end that then comes ends that line and adds no empty row of its own. Only
// the first line end after such a row is that line's.
TEST(ScanLogRows, LineEndAfterAnIdleRowAddsNoEmptyRow) {
    const struct {
        const char* name;
        std::vector<std::u16string> afterIdle;  // pieces after the row was written
        std::vector<std::string> rows;
    } cases[] = {
        {"CR LF", {u"\r\nAFTER\r\n"}, {"IDLE", "AFTER"}},
        {"CR LF in two pieces", {u"\r", u"\nAFTER\r\n"}, {"IDLE", "AFTER"}},
        {"LF", {u"\nAFTER\n"}, {"IDLE", "AFTER"}},
        {"CR", {u"\rAFTER\r"}, {"IDLE", "AFTER"}},
        {"zero units first", {std::u16string(u"\0\r\nAFTER\r\n", 10)}, {"IDLE", "AFTER"}},
        {"an empty line after it", {u"\r\n\r\nAFTER\r\n"}, {"IDLE", "", "AFTER"}},
        {"more text first", {u"MORE\r\n\r\n"}, {"IDLE", "MORE", ""}},
        {"nothing", {}, {"IDLE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScanLogRows rows;
        const int connection = 0;
        rows.Add(&connection, "127.0.0.1", 80);
        ScanLogMoment now;
        rows.Receive(&connection, u"IDLE", now);
        now.steadyMillis += 2500;
        rows.EndIdleLines(now.steadyMillis);
        EXPECT_EQ(Texts(rows.Rows()), std::vector<std::string>{"IDLE"});
        for (const std::u16string& piece : c.afterIdle) {
            rows.Receive(&connection, piece, now);
            ++now.steadyMillis;
        }
        rows.Remove(&connection);
        EXPECT_EQ(Texts(rows.Rows()), c.rows);
    }
}

}  // namespace
