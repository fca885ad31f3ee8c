/*
 * Compares ConvertToCodePage's output bytes with fixed expectations for single-byte, double-byte
 * and UTF-8 targets.
 */
#include <gtest/gtest.h>

#include "exchange/ConvertToCodePage.h"

namespace {

TEST(ConvertToCodePage, WritesTextAsWideCharToMultiByteDoes) {
    struct Case {
        std::u16string text;
        std::uint32_t codePage;
        std::string bytes;
    };
    // A surrogate pair gives two question marks on 1252 but one four-byte sequence on 65001. The
    // lone-surrogate literals are split because a hex escape would swallow the A.
    const Case cases[] = {
        {u"", 936, ""},
        {u"A\u4E2D\r\n", 936, "A\xD6\xD0\r\n"},
        {u"\u65E5\uFF71", 932, "\x93\xFA\xB1"},
        {u"\u00E9\u20AC", 1252, "\xE9\x80"},
        {u"\u0100", 1252, "A"},  // best fit
        {u"\u4E2D", 1252, "?"},
        {u"\u0E01", 874, "\xA1"},
        {u"\xD83D\xDE00", 1252, "??"},
        {u"\u4E2D\xD83D\xDE00", 65001, "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
        {u"\xD800"
         u"A\xDC00",
         65001,
         "\xEF\xBF\xBD"
         "A\xEF\xBF\xBD"},
        {u"\u00E9\u4E2D", 437, "\xE9?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConvertToCodePage(c.text, c.codePage), c.bytes) << c.codePage;
    }
}

}  // namespace
