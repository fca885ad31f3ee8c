#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/pages/ReceivedText.h"

namespace {

std::vector<std::u16string> Lines(const ReceivedText& text) {
    std::vector<std::u16string> lines;
    for (std::size_t i = 0; i < text.LineCount(); ++i) {
        lines.push_back(text.Substring(text.LineStart(i), text.LineEnd(i)));
    }
    return lines;
}

struct LineCase {
    const char* name;
    std::vector<std::u16string> appends;
    std::vector<std::u16string> lines;
};

const LineCase kLineCases[] = {
    {"nothing", {}, {u""}},
    {"no break", {u"abc"}, {u"abc"}},
    {"CR LF", {u"ab\r\ncd"}, {u"ab", u"cd"}},
    {"lone LF", {u"ab\ncd"}, {u"ab", u"cd"}},
    {"lone CR", {u"ab\rcd"}, {u"ab", u"cd"}},
    {"LF CR is two breaks", {u"ab\n\rcd"}, {u"ab", u"", u"cd"}},
    {"CR CR LF", {u"ab\r\r\ncd"}, {u"ab", u"", u"cd"}},
    {"blank lines", {u"\r\n\r\n"}, {u"", u"", u""}},
    {"break at the end opens an empty line", {u"ab\r"}, {u"ab", u""}},
    {"CR LF split over appends", {u"ab\r", u"\ncd"}, {u"ab", u"cd"}},
    {"CR then CR over appends", {u"ab\r", u"\rcd"}, {u"ab", u"", u"cd"}},
    {"CR then text over appends", {u"ab\r", u"cd"}, {u"ab", u"cd"}},
    {"one unit at a time", {u"a", u"\r", u"\n", u"\n", u"b", u"\r"}, {u"a", u"", u"b", u""}},
    {"empty appends", {u"", u"ab", u"", u"\r", u"", u"\n"}, {u"ab", u""}},
};

TEST(ReceivedText, LinesEndAtEachKindOfBreakAndTheTextStaysAsReceived) {
    for (const LineCase& c : kLineCases) {
        ReceivedText text;
        std::u16string whole;
        for (const std::u16string& piece : c.appends) {
            text.Append(piece);
            whole += piece;
        }
        EXPECT_EQ(Lines(text), c.lines) << c.name;
        EXPECT_EQ(text.ToString(), whole) << c.name;
        EXPECT_EQ(text.Size(), whole.size()) << c.name;
    }
}

TEST(ReceivedText, ClearStartsOverWithoutJoiningABreakAcrossIt) {
    ReceivedText text;
    text.Append(u"ab\r");
    const auto before = text.Generation();
    text.Clear();
    EXPECT_NE(text.Generation(), before);
    EXPECT_EQ(text.Size(), 0u);
    EXPECT_EQ(Lines(text), std::vector<std::u16string>{u""});

    // The LF follows nothing now: it is a break of its own.
    text.Append(u"\ncd");
    EXPECT_EQ(text.ToString(), u"\ncd");
    EXPECT_EQ(Lines(text), (std::vector<std::u16string>{u"", u"cd"}));
}

TEST(ReceivedText, TextAndLinesCrossStorageChunks) {
    // Scanner-like lines, 4096-unit blocks, well past several storage chunks,
    // with the breaks falling on every possible offset within a block. Text
    // beyond Latin-1 arrives only in the middle of the second chunk, so that
    // chunks of one and of two bytes a unit lie side by side.
    std::u16string whole;
    for (int line = 0; whole.size() < 300000; ++line) {
        const bool wide = whole.size() > 100000 && whole.size() < 101000;
        const char16_t unit = wide ? u'\u4E2D' : u'0' + char16_t(line % 10);
        whole += std::u16string(std::size_t(line % 37), unit);
        whole += line % 3 == 0 ? u"\r\n" : (line % 3 == 1 ? u"\n" : u"\r");
    }
    ReceivedText text;
    for (std::size_t at = 0; at < whole.size(); at += 4096) {
        text.Append(std::u16string_view(whole).substr(at, 4096));
    }
    ASSERT_EQ(text.ToString(), whole);
    ASSERT_EQ(text.Size(), whole.size());

    std::size_t line = 0;
    for (std::size_t start = 0; start < whole.size(); ++line) {
        const std::size_t end = whole.find_first_of(u"\r\n", start);
        ASSERT_LT(line, text.LineCount());
        EXPECT_EQ(text.LineStart(line), start) << line;
        EXPECT_EQ(text.LineEnd(line), end) << line;
        start = end + (whole.compare(end, 2, u"\r\n") == 0 ? 2 : 1);
    }
    EXPECT_EQ(text.LineCount(), line + 1);  // the empty line after the last break

    const std::size_t chunk = 1 << 16;
    EXPECT_EQ(text.Substring(chunk - 3, 2 * chunk + 5), whole.substr(chunk - 3, chunk + 8));
    EXPECT_EQ(text.At(100500), whole[100500]);
}

}  // namespace
