#pragma once

#include <cstdint>

#include "platform/keyboard/KeyboardInjector.h"

// Where typed characters go, and the system's ANSI code page that single
// bytes of the UTF-8, GBK and Shift-JIS encodings are typed through.
struct KeyboardOutput {
    KeyboardInjector& injector;
    std::uint32_t ansiCodePage;
};

inline constexpr std::uint16_t VK_RETURN = 13;

// Each typed character is a key-down record followed by its key-up record,
// each sent on its own.

// CR and LF are the virtual keys 13 and 10; any other byte is the Unicode
// character of the same value.
void TypeAsciiByte(KeyboardInjector& injector, std::uint8_t b);

// CR and LF are the virtual keys 13 and 10; any other byte is typed as the
// character it is in the ANSI code page.
void TypeAnsiByte(KeyboardInjector& injector, std::uint8_t b, std::uint32_t ansiCodePage);

void TypeUnicodeUnit(KeyboardInjector& injector, char16_t u);

// The byte's character in the code page, CR and LF included: these are typed
// as characters, never as the Enter key.
void TypeCodePageByte(KeyboardInjector& injector, std::uint8_t b, std::uint32_t codePage);
