/*
 * Empties the store and copies ranges out as strings; begin must not exceed end.
 */
#include "exchange/received/ReceivedText.h"

void ReceivedText::Clear() {
    m_units.clear();
    ++m_generation;
}

std::u16string ReceivedText::Substring(std::size_t begin, std::size_t end) const {
    std::u16string text(end - begin, u'\0');
    CopyTo(begin, end, text.data());
    return text;
}
