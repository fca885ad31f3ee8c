#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// UTF-16 text in a code page's bytes, as WideCharToMultiByte with flags 0
// writes it: best-fit replacements apply (1252 writes U+0100 as 'A'), and a
// unit with no mapping at all becomes the code page's default byte '?'; each
// half of a surrogate pair counts as such a unit. UTF-8 (65001) writes every
// code point, an unpaired surrogate as U+FFFD. A code page the program does
// not carry writes Latin-1, '?' for units above U+00FF.
std::string ConvertToCodePage(std::u16string_view text, std::uint32_t codePage);
