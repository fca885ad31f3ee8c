#pragma once

#include <span>
#include <string>

#include <xkbcommon/xkbcommon.h>

// The keysym that types a key: Return for kReturnKey, else the character's
// own keysym (Latin-1 and other legacy keysyms where the character has one,
// the Unicode keysym range otherwise). NoSymbol for what no key can type.
xkb_keysym_t KeysymForKey(char32_t key);

// Clients that run under XWayland never see keycodes above 255, and keycodes
// 0 to 8 are not keys: a keymap of ours holds at most 247 keys, on keycodes 9
// to 255.
inline constexpr std::size_t kKeymapCapacity = 247;
inline constexpr xkb_keycode_t kFirstKeymapKeycode = 9;

// An XKB keymap in text form with keysyms[i] on keycode kFirstKeymapKeycode + i,
// one level each.
std::string KeymapText(std::span<const xkb_keysym_t> keysyms);
