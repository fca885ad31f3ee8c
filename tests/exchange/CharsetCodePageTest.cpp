/*
 * Checks the code page AnsiCodePageForCharset gives for charset names, including spelling variants
 * such as "utf8" beside "UTF-8" and "Shift-JIS" beside "SHIFT_JIS"; KOI8-R is expected to give
 * 1252, not a Cyrillic page.
 */
#include <gtest/gtest.h>

#include "platform/CharsetCodePage.h"

namespace {

TEST(AnsiCodePageForCharset, MapsLocaleCharsetsToTheirWindowsCodePage) {
    struct Case {
        const char* charset;
        std::uint32_t codePage;
    };
    const Case cases[] = {
        {"UTF-8", 65001},     {"utf8", 65001},          {"GBK", 936},       {"GB2312", 936},
        {"GB18030", 936},     {"SHIFT_JIS", 932},       {"Shift-JIS", 932}, {"TIS-620", 874},
        {"ISO-8859-1", 1252}, {"ANSI_X3.4-1968", 1252}, {"KOI8-R", 1252},   {"", 1252},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnsiCodePageForCharset(c.charset), c.codePage) << c.charset;
    }
}

}  // namespace
