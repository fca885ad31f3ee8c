#pragma once

#include <cstdint>

#include "exchange/codepages/CodePageTable.h"

// The code pages the program carries (874, 932, 936, 1252), or null for any
// other number.
const CodePageTable* FindCodePageTable(std::uint32_t codePage);

// The first unit that MultiByteToWideChar gives for the one-byte string b.
// A lead byte of 932 or 936 alone gives that code page's default character;
// in UTF-8 (65001) a byte of 0x80 or above, which cannot stand alone, gives
// U+FFFD. A code page the program does not carry reads b as Latin-1.
char16_t DecodeCodePageByte(std::uint8_t b, std::uint32_t codePage);

// The unit of the two-byte string lead, trail in a double-byte code page. A
// pair that is not one character of the code page (lead is not a lead byte,
// or trail is not a trail byte under it) gives the default character.
inline char16_t DecodeCodePagePair(const CodePageTable& table, std::uint8_t lead,
                                   std::uint8_t trail) {
    if (!table.leadRows) {
        return table.defaultUnit;
    }
    return table.pairs[table.leadRows[lead] * kPairRowLength + trail];
}
