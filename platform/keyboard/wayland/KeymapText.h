#pragma once

#include <span>
#include <string>

#include <xkbcommon/xkbcommon.h>

// The keysym that types a key: Return for kReturnKey, else the character's
// own keysym (Latin-1 and other legacy keysyms where the character has one,
// the Unicode keysym range otherwise). NoSymbol for what no key can type.
xkb_keysym_t KeysymForKey(char32_t key);

// Clients that run under XWayland never see keycodes above 255, keycodes 0
// to 8 are not keys, and GTK 3 never looks up a keymap's highest keycode: a
// keymap of ours holds at most 246 keys, on keycodes 9 to 254.
inline constexpr std::size_t kKeymapCapacity = 246;
inline constexpr xkb_keycode_t kFirstKeymapKeycode = 9;
inline constexpr xkb_keycode_t kHighestKeymapKeycode = 255;

// An XKB keymap in text form with keysyms[i] on keycode kFirstKeymapKeycode + i,
// one level each, and kHighestKeymapKeycode a key with no symbol.
std::string KeymapText(std::span<const xkb_keysym_t> keysyms);
