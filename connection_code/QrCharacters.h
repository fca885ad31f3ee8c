#pragma once

#include <array>
#include <cstdint>

// Values of the 45 characters of the alphanumeric mode: '0'-'9' are 0-9,
// 'A'-'Z' 10-35, then space $ % * + - . / : are 36-44; -1 marks every other
// byte, lower-case letters included.
inline constexpr std::array<std::int8_t, 256> kQrAlphanumericValues = [] {
    std::array<std::int8_t, 256> values{};
    for (auto& value : values) {
        value = -1;
    }
    for (int c = '0'; c <= '9'; ++c) {
        values[c] = static_cast<std::int8_t>(c - '0');
    }
    for (int c = 'A'; c <= 'Z'; ++c) {
        values[c] = static_cast<std::int8_t>(c - 'A' + 10);
    }
    const char punctuation[] = " $%*+-./:";
    for (int i = 0; i < 9; ++i) {
        values[static_cast<unsigned char>(punctuation[i])] = static_cast<std::int8_t>(36 + i);
    }
    return values;
}();

constexpr bool QrIsNumeric(unsigned char c) {
    return c >= '0' && c <= '9';
}

constexpr bool QrIsAlphanumeric(unsigned char c) {
    return kQrAlphanumericValues[c] >= 0;
}

// Whether lead and trail form one Kanji character: a Shift JIS double-byte
// code in the two ranges that the Kanji mode compacts, 0x8140-0x9FFC and
// 0xE040-0xEBBF. Only the byte values count, whatever the code page.
constexpr bool QrIsKanjiPair(unsigned char lead, unsigned char trail) {
    if (!((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEB))) {
        return false;
    }
    if (trail < 0x40) {
        return false;
    }
    if (lead == 0x9F && trail > 0xFC) {
        return false;
    }
    if (lead == 0xEB && trail > 0xBF) {
        return false;
    }
    return true;
}
