/*
 * Appends units to one growing store and notes in the same pass where each line starts. The list
 * of starts holds a 0 from construction and again after Clear, so its last entry is the line still
 * being received.
 */
#include "exchange/pages/ReceivedText.h"

#include <algorithm>

ReceivedText::ReceivedText() {
    m_lineStarts.push_back(0);
}

void ReceivedText::Append(std::u16string_view text) {
    const std::size_t first = m_units.size();
    m_units.append(text);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        const std::size_t pos = first + i;
        // Looks back in the store rather than in text: after "a\r" the starts are 0 and 2, and an
        // LF arriving next moves the 2 to 3.
        if (unit == u'\n' && pos > 0 && At(pos - 1) == u'\r') {
            // The CR already started a line at pos; the LF belongs to its break.
            m_lineStarts.back() = pos + 1;
        } else if (unit == u'\n' || unit == u'\r') {
            m_lineStarts.push_back(pos + 1);
        }
    }
}

void ReceivedText::Clear() {
    m_units.clear();
    m_lineStarts.clear();
    m_lineStarts.push_back(0);
    ++m_generation;
}

void ReceivedText::CopyTo(std::size_t begin, std::size_t end, char16_t* out) const {
    m_units.CopyTo(begin, end, out);
}

std::u16string ReceivedText::Substring(std::size_t begin, std::size_t end) const {
    std::u16string text(end - begin, u'\0');
    CopyTo(begin, end, text.data());
    return text;
}

std::size_t ReceivedText::LineEnd(std::size_t line) const {
    if (line + 1 == LineCount()) {
        return Size();
    }
    const std::size_t next = LineStart(line + 1);
    // The length test comes before the second look back: for a text of one LF, next is 1 and next
    // - 2 would wrap around.
    const bool crlf = At(next - 1) == u'\n' && next >= LineStart(line) + 2 && At(next - 2) == u'\r';
    return next - (crlf ? 2 : 1);
}
