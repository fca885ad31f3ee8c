#pragma once

#include <cstdint>
#include <string_view>

// The Windows ANSI code page that stands for a locale's character set (as
// nl_langinfo(CODESET) names it): UTF-8 is 65001, as on a Windows set to use
// UTF-8; the GB family 936, Shift-JIS 932, TIS-620 874. Everything else,
// Latin-1 and the plain C locale's ASCII among it, is the Western 1252.
std::uint32_t AnsiCodePageForCharset(std::string_view charset);
