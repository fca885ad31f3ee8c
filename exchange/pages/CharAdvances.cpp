/*
 * Measures how wide a character is and keeps the result, in a flat table below U+10000 and in a
 * hash above it. The first 256 are filled on construction and the others on first request, so a
 * lookup may write to either store.
 */
#include "exchange/pages/CharAdvances.h"

#include <QChar>
#include <QString>
#include <algorithm>
#include <cmath>

CharAdvances::CharAdvances(const QFont& font)
    : m_metrics(font),
      m_tabStop(std::max(1.0, 8 * m_metrics.averageCharWidth())),
      m_bmp(0x10000, -1.0F) {
    for (char32_t c = 0; c < 0x100; ++c) {
        m_bmp[c] = float(Measure(c));
        // Rounded up, so that a sum of these never falls below the widths it stands for: 6.3
        // becomes 404, not 403.2.
        m_latin1In64ths[c] = std::uint32_t(std::ceil(double(m_bmp[c]) * 64));
    }
}

qreal CharAdvances::Lookup(char32_t c) {
    if (c < 0x10000) {
        float& width = m_bmp[c];
        if (width < 0) {
            width = float(Measure(c));
        }
        return width;
    }
    auto it = m_astral.find(c);
    if (it == m_astral.end()) {
        it = m_astral.insert(c, float(Measure(c)));
    }
    return *it;
}

qreal CharAdvances::Measure(char32_t c) const {
    switch (QChar::category(c)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_Enclosing:
        case QChar::Other_Format:
            return 0;
        default:
            break;
    }
    const char32_t units[] = {c};
    return m_metrics.horizontalAdvance(QString::fromUcs4(units, 1));
}
