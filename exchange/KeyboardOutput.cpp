/*
 * Turns each byte or UTF-16 unit into an injected key press, keeping nothing between calls: line
 * breaks on the ASCII and ANSI paths go out as virtual keys, all else through TypeUnicodeUnit.
 */
#include "exchange/KeyboardOutput.h"

#include "exchange/CodePages.h"

namespace {

void TypeVirtualKey(KeyboardInjector& injector, std::uint16_t vk) {
    injector.SendInput({.type = INPUT_KEYBOARD, .wVk = vk});
    injector.SendInput({.type = INPUT_KEYBOARD, .wVk = vk, .dwFlags = KEYEVENTF_KEYUP});
}

bool IsLineBreak(std::uint8_t b) {
    return b == '\r' || b == '\n';
}

}  // namespace

void TypeAsciiByte(KeyboardInjector& injector, std::uint8_t b) {
    if (IsLineBreak(b)) {
        // The byte doubles as the key code: CR is 13, the same as VK_RETURN.
        TypeVirtualKey(injector, b);
    } else {
        TypeUnicodeUnit(injector, b);
    }
}

void TypeAnsiByte(KeyboardInjector& injector, std::uint8_t b, std::uint32_t ansiCodePage) {
    if (IsLineBreak(b)) {
        TypeVirtualKey(injector, b);
    } else {
        // In code page 1252, 0x80 is U+20AC, where TypeAsciiByte would type U+0080.
        TypeUnicodeUnit(injector, DecodeCodePageByte(b, ansiCodePage));
    }
}

// KEYEVENTF_UNICODE takes the unit from wScan, so wVk stays 0; a surrogate pair needs two calls,
// high half first.
void TypeUnicodeUnit(KeyboardInjector& injector, char16_t u) {
    injector.SendInput({.type = INPUT_KEYBOARD, .wScan = u, .dwFlags = KEYEVENTF_UNICODE});
    injector.SendInput(
        {.type = INPUT_KEYBOARD, .wScan = u, .dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP});
}

void TypeCodePageByte(KeyboardInjector& injector, std::uint8_t b, std::uint32_t codePage) {
    TypeUnicodeUnit(injector, DecodeCodePageByte(b, codePage));
}
