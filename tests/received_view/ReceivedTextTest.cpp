#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/pages/ReceivedText.h"

namespace {

struct AppendCase {
    const char* name;
    std::vector<std::u16string> appends;
};

// Whatever arrives is kept unit for unit: breaks of every kind, zero units
// passed on by a caller, lone surrogates, and text that needs two bytes a
// unit after text that needs one.
const AppendCase kAppendCases[] = {
    {"nothing", {}},
    {"empty appends", {u"", u"ab", u""}},
    {"breaks of every kind", {u"a\r\nb\nc\rd\n\r", u"\r", u"\ne"}},
    {"zero units", {std::u16string(u"a\0b", 3), std::u16string(1, u'\0')}},
    {"lone surrogates", {u"\xD83D", u"\xDE00\xDE00"}},
    {"Latin-1 then wider", {u"caf\u00E9 ", u"\u4E2D\u6587", u"\u00FF"}},
};

TEST(ReceivedText, KeepsExactlyWhatWasAppended) {
    for (const AppendCase& c : kAppendCases) {
        ReceivedText text;
        std::u16string whole;
        for (const std::u16string& piece : c.appends) {
            text.Append(piece);
            whole += piece;
        }
        EXPECT_EQ(text.ToString(), whole) << c.name;
        ASSERT_EQ(text.Size(), whole.size()) << c.name;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(text.At(i), whole[i]) << c.name << " at " << i;
        }
    }
}

TEST(ReceivedText, ClearEmptiesItAndTellsViewsSo) {
    ReceivedText text;
    text.Append(u"\u4E2D\r\n");
    const auto before = text.Generation();
    text.Clear();
    EXPECT_NE(text.Generation(), before);
    EXPECT_EQ(text.Size(), 0u);
    EXPECT_EQ(text.ToString(), u"");

    text.Append(u"ab");
    EXPECT_EQ(text.ToString(), u"ab");
}

TEST(ReceivedText, TextCrossesStorageChunksOfBothWidths) {
    // 4096-unit blocks well past several storage chunks. Text beyond Latin-1
    // arrives only in the middle of the second chunk, so that chunks of one
    // and of two bytes a unit lie side by side and one changes width when
    // half full.
    std::u16string whole;
    for (std::size_t i = 0; i < 300000; ++i) {
        const bool wide = i > 100000 && i < 101000;
        whole += wide ? char16_t(0x4E00 + i % 100) : char16_t(u'0' + i % 75);
    }
    ReceivedText text;
    for (std::size_t at = 0; at < whole.size(); at += 4096) {
        text.Append(std::u16string_view(whole).substr(at, 4096));
    }
    ASSERT_EQ(text.Size(), whole.size());
    EXPECT_EQ(text.ToString(), whole);

    const std::size_t chunk = 1 << 16;
    for (const std::size_t begin : {chunk - 3, 2 * chunk - 1, 100000ul, 100999ul}) {
        EXPECT_EQ(text.Substring(begin, begin + 9), whole.substr(begin, 9)) << begin;
        EXPECT_EQ(text.At(begin + 1), whole[begin + 1]) << begin;
    }
}

}  // namespace
