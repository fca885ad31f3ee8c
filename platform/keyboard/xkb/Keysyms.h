#pragma once

#include <cstdint>

// The one place where a key of the typist (a character, or kReturnKey)
// becomes a keysym. There are two forms, for two kinds of reader.

// As the desktop's layouts name it: Return for kReturnKey, the function
// keysym of a control character that has one (Tab, BackSpace, Escape), the
// legacy keysym of a character that has one (Latin-1, Cyrillic, Greek, kana
// and the like), else the Unicode keysym. NoSymbol (0) for what no key can
// type. For the compositor's clients, which all read keysyms through
// xkbcommon, and for desktops that look a keysym up in the user's layout.
std::uint32_t KeysymForKey(char32_t key);

// For a binding of ours on an X server: Return for kReturnKey, Latin-1's own
// keysyms, everything else in the Unicode keysym range. X clients turn
// keysyms into characters each with a table of their own (Xlib, GTK, the
// browsers, LibreOffice); the Unicode range is the part they all read alike.
std::uint32_t UnicodeKeysymForKey(char32_t key);
