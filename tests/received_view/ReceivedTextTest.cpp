#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/received/ReceivedText.h"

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

struct StorageCase {
    const char* name;
    std::size_t units;
    std::size_t wideFrom;  // units in [wideFrom, wideTo) are beyond Latin-1
    std::size_t wideTo;
};

// 4096-unit blocks well past several storage chunks. Text beyond Latin-1
// arrives only in the middle of one chunk, so that chunks of one and of two
// bytes a unit lie side by side and one changes width when half full: among
// the first chunks, and among those stored once the text has grown large.
const StorageCase kStorageCases[] = {
    {"a few chunks", 300000, 100001, 101000},
    {"past 8 Mi units", 9000000, 8500001, 8501000},
};

TEST(ReceivedText, TextCrossesStorageChunksOfBothWidths) {
    const std::size_t chunk = 1 << 16;
    for (const StorageCase& c : kStorageCases) {
        std::u16string whole;
        whole.reserve(c.units);
        for (std::size_t i = 0; i < c.units; ++i) {
            const bool wide = i >= c.wideFrom && i < c.wideTo;
            whole += wide ? char16_t(0x4E00 + i % 100) : char16_t(u'0' + i % 75);
        }
        ReceivedText text;
        for (std::size_t at = 0; at < whole.size(); at += 4096) {
            text.Append(std::u16string_view(whole).substr(at, 4096));
        }
        ASSERT_EQ(text.Size(), whole.size()) << c.name;
        EXPECT_TRUE(text.ToString() == whole) << c.name;

        const std::size_t last = c.units / chunk * chunk;
        for (const std::size_t begin :
             {chunk - 3, 2 * chunk - 1, last - 1, c.wideFrom - 1, c.wideTo - 1}) {
            EXPECT_EQ(text.Substring(begin, begin + 9), whole.substr(begin, 9))
                << c.name << " at " << begin;
            EXPECT_EQ(text.At(begin + 1), whole[begin + 1]) << c.name << " at " << begin;
        }
    }
}

}  // namespace
