/*
 * Turns a font into a function giving the advance of one code point, and builds a CharAdvances
 * from it and a tab distance of eight average characters.
 */
#include "exchange/pages/FontAdvances.h"

#include <QChar>
#include <QFontMetricsF>
#include <QString>

std::unique_ptr<CharAdvances> FontAdvances(const QFont& font) {
    const QFontMetricsF metrics(font);
    // The metrics are captured by value, so the function outlives this call.
    const auto measure = [metrics](char32_t c) -> double {
        switch (QChar::category(c)) {
            case QChar::Mark_NonSpacing:
            case QChar::Mark_Enclosing:
            case QChar::Other_Format:
                return 0;
            default:
                break;
        }
        const char32_t units[] = {c};
        return metrics.horizontalAdvance(QString::fromUcs4(units, 1));
    };
    // Tab stops as a text box spaces them.
    return std::make_unique<CharAdvances>(measure, 8 * metrics.averageCharWidth());
}
