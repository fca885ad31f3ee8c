#pragma once

#include "platform/AnsiCodePage.h"

// An ANSI code page chosen by the test.
class FixedAnsiCodePage : public AnsiCodePageProvider {
public:
    explicit FixedAnsiCodePage(std::uint32_t codePage = CP_UTF8) : codePage(codePage) {}
    std::uint32_t AnsiCodePage() const override { return codePage; }

    std::uint32_t codePage;
};
