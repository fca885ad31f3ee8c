#pragma once

#include <vector>

// The X server's core keyboard map: every keysym of every keycode, empty
// without an X server. Kept apart from the Qt test code, which the Xlib
// headers' macros would break.
std::vector<unsigned long> ReadKeyboardMap();

// The keyboard group locked now (0 is the first), -1 without an X server.
int ReadLockedGroup();

// A keycode and all its keysyms in the core map.
struct KeycodeSymbols {
    unsigned char keycode = 0;
    std::vector<unsigned long> keysyms;
};
// The keycodes that carry ISO_Level3_Shift.
std::vector<KeycodeSymbols> LevelThreeKeys();
bool WriteKeysyms(const KeycodeSymbols& key);
