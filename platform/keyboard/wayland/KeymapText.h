#pragma once

#include <iterator>
#include <span>
#include <string>

#include <xkbcommon/xkbcommon.h>

// Clients that run under XWayland never see keycodes above 255, keycodes 0
// to 8 are not keys, and GTK 3 never looks up a keymap's highest keycode: a
// keymap of ours holds its keys on keycodes 9 to 254.
inline constexpr xkb_keycode_t kFirstKeymapKeycode = 9;
inline constexpr xkb_keycode_t kHighestKeymapKeycode = 255;
// Keycodes left alone: those of the modifier and lock keys of every common
// keyboard (Shift, Control, Alt, AltGr, Super, Caps Lock, Num Lock, Scroll
// Lock, and the modifier keys that only keymaps name). The user may hold one
// of them while we type, and XWayland drops a press of a keycode its user
// holds down, whichever keyboard of the seat sends it.
inline constexpr xkb_keycode_t kUserModifierKeycodes[] = {
    37, 50, 62, 64, 66, 77, 78, 92, 105, 108, 133, 134, 203, 204, 205, 206, 207};
inline constexpr std::size_t kKeymapCapacity =
    kHighestKeymapKeycode - kFirstKeymapKeycode - std::size(kUserModifierKeycodes);

// The keycode of slot `slot` (below kKeymapCapacity) of a keymap of ours.
xkb_keycode_t KeycodeOfSlot(std::size_t slot);

// An XKB keymap in text form with keysyms[i] on keycode KeycodeOfSlot(i), one
// level each, and kHighestKeymapKeycode a key with no symbol.
std::string KeymapText(std::span<const xkb_keysym_t> keysyms);
