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
// Keycodes left alone too: those of the keys that edit text, move the caret
// or the focus, or give a program a command (Escape, BackSpace, Tab, Return,
// the keypad's Enter and its keys without Num Lock, Linefeed, Home to Delete,
// F1 to F12, Print, Pause, Menu, and the command keys of multimedia keyboards:
// Undo, Redo, Copy, Cut, Paste, Find, Help, Open, Save, New, Close, Back,
// Forward, Home page, Reload, Search, Cancel). Chromium under XWayland acts
// on what such a key is on a standard keyboard, whatever character our keymap
// puts on its keycode: a capital, accented or Cyrillic letter or a CJK
// character on BackSpace's keycode deleted the character before it (a small
// letter did not), and characters were lost while only the editing keys were
// left out.
inline constexpr xkb_keycode_t kCommandKeycodes[] = {
    9,   22,  23,  36,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  79,  80,
    81,  83,  84,  85,  87,  88,  89,  90,  91,  95,  96,  104, 107, 109, 110, 111,
    112, 113, 114, 115, 116, 117, 118, 119, 127, 135, 136, 137, 139, 141, 142, 143,
    144, 145, 146, 166, 167, 180, 181, 182, 189, 190, 214, 218, 225, 231, 242};
inline constexpr std::size_t kKeymapCapacity = kHighestKeymapKeycode - kFirstKeymapKeycode -
                                               std::size(kUserModifierKeycodes) -
                                               std::size(kCommandKeycodes);

// The keycode of slot `slot` (below kKeymapCapacity) of a keymap of ours.
xkb_keycode_t KeycodeOfSlot(std::size_t slot);

// An XKB keymap in text form with keysyms[i] on keycode KeycodeOfSlot(i), one
// level each, and kHighestKeymapKeycode a key with no symbol.
std::string KeymapText(std::span<const xkb_keysym_t> keysyms);
