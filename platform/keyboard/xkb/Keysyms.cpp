/*
 * Maps a key to a keysym through libxkbcommon's table or by plain arithmetic, with the return key
 * picked out before either.
 */
#include "platform/keyboard/xkb/Keysyms.h"

#include <xkbcommon/xkbcommon.h>

#include "platform/keyboard/KeyTypist.h"

namespace {

constexpr std::uint32_t kUnicodeKeysymBase = 0x01000000;

}  // namespace

std::uint32_t KeysymForKey(char32_t key) {
    if (key == kReturnKey) {
        return XKB_KEY_Return;
    }
    return xkb_utf32_to_keysym(key);
}

std::uint32_t UnicodeKeysymForKey(char32_t key) {
    if (key == kReturnKey) {
        return XKB_KEY_Return;
    }
    if ((key >= 0x20 && key <= 0x7E) || (key >= 0xA0 && key <= 0xFF)) {
        return key;
    }
    // U+0416, for example, gives 0x01000416.
    return kUnicodeKeysymBase + key;
}
