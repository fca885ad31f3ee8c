#pragma once

#include <cstdint>

inline constexpr std::uint32_t CP_UTF8 = 65001;

// The system's default narrow (ANSI) code page: 65001 (UTF-8), 936, 932, 874 or 1252.
class AnsiCodePageProvider {
public:
    virtual ~AnsiCodePageProvider() = default;
    virtual std::uint32_t AnsiCodePage() const = 0;
};
