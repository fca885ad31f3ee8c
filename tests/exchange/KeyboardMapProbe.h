#pragma once

#include <vector>

// The X server's core keyboard map: every keysym of every keycode, empty
// without an X server. Kept apart from the Qt test code, which the Xlib
// headers' macros would break.
std::vector<unsigned long> ReadKeyboardMap();

// The keyboard group locked now (0 is the first), -1 without an X server.
int ReadLockedGroup();
