/*
 * Measures the first 256 characters up front and others on first lookup, keeping widths in a flat
 * table below U+10000 and in a hash map from there on.
 */
#include "exchange/received/CharAdvances.h"

#include <algorithm>
#include <cmath>
#include <utility>

CharAdvances::CharAdvances(std::function<double(char32_t)> measure, double tabStop)
    : m_measure(std::move(measure)), m_tabStop(std::max(1.0, tabStop)), m_bmp(0x10000, -1.0F) {
    for (char32_t c = 0; c < 0x100; ++c) {
        m_bmp[c] = float(m_measure(c));
        // An advance of 7.3 pixels gives 467.2, stored as 468.
        m_latin1In64ths[c] = std::uint32_t(std::ceil(double(m_bmp[c]) * 64));
    }
}

double CharAdvances::Lookup(char32_t c) {
    if (c < 0x10000) {
        float& width = m_bmp[c];
        if (width < 0) {
            width = float(m_measure(c));
        }
        return width;
    }
    const auto [it, added] = m_astral.try_emplace(c, 0.0F);
    if (added) {
        it->second = float(m_measure(c));
    }
    return it->second;
}
