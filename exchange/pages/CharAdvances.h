#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <cstdint>
#include <vector>

// Advance widths of single characters in one font, each measured once.
// Wrapping measures every received character; asking the font each time would
// cost more than all the rest of an append.
class CharAdvances {
public:
    explicit CharAdvances(const QFont& font);

    // Zero for combining marks and other characters drawn over their
    // neighbour, so that they always stay with the character they modify.
    qreal Of(char32_t c) {
        if (c < 0x10000 && m_bmp[c] >= 0) {
            return m_bmp[c];
        }
        return Lookup(c);
    }
    // The same for a character below U+0100, from a table measured up front.
    qreal OfLatin1(std::uint8_t c) const { return m_bmp[c]; }
    // The widest of the characters after CR (U+000D) and below U+0100: all
    // of them but the line breaks, tab and the controls before it.
    qreal WidestLatin1() const { return m_widestLatin1; }
    // The distance between tab stops, as a text box spaces them.
    qreal TabStop() const { return m_tabStop; }

private:
    qreal Lookup(char32_t c);
    qreal Measure(char32_t c) const;

    QFontMetricsF m_metrics;
    qreal m_tabStop;
    qreal m_widestLatin1 = 0;
    std::vector<float> m_bmp;  // negative: not measured yet; below U+0100 all are
    QHash<char32_t, float> m_astral;
};
