#pragma once

#include "platform/AnsiCodePage.h"

// The ANSI code page of the user's locale (LC_ALL, LC_CTYPE, LANG), read once
// at construction; see AnsiCodePageForCharset.
class LocaleAnsiCodePageProvider : public AnsiCodePageProvider {
public:
    LocaleAnsiCodePageProvider();
    std::uint32_t AnsiCodePage() const override { return m_codePage; }

private:
    std::uint32_t m_codePage;
};
