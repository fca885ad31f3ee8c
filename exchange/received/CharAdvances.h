#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

// Advance widths of single characters in one font, each measured once.
// Wrapping measures every received character; asking the font each time would
// cost more than all the rest of an append.
class CharAdvances {
public:
    // measure gives a character's advance in pixels: zero for combining marks
    // and other characters drawn over their neighbour, so that they always
    // stay with the character they modify. tabStop is the distance between
    // tab stops.
    CharAdvances(std::function<double(char32_t)> measure, double tabStop);

    double Of(char32_t c) {
        if (c < 0x10000 && m_bmp[c] >= 0) {
            return m_bmp[c];
        }
        return Lookup(c);
    }
    // The same for a character below U+0100, from a table measured up front.
    double OfLatin1(std::uint8_t c) const { return m_bmp[c]; }
    // The same in 64ths of a pixel, rounded up, so that the sum for many
    // characters, added in whole numbers, is never less than their width.
    std::uint32_t OfLatin1In64ths(std::uint8_t c) const { return m_latin1In64ths[c]; }
    double TabStop() const { return m_tabStop; }

private:
    double Lookup(char32_t c);

    std::function<double(char32_t)> m_measure;
    double m_tabStop;
    std::array<std::uint32_t, 0x100> m_latin1In64ths{};
    std::vector<float> m_bmp;  // negative: not measured yet; below U+0100 all are
    std::unordered_map<char32_t, float> m_astral;
};
