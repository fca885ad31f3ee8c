#pragma once

#include <unordered_set>

#include <xkbcommon/xkbcommon.h>

// The keysyms the keyboard layout in use can type. The desktops behind the
// portal type a keysym only through a key of the current layout, and drop
// the others without a word; so what they would drop is known beforehand.
class LayoutKeysyms {
public:
    // Reads the layout afresh: the keymap the compositor hands its clients
    // where there is one, else the XKB default (the XKB_DEFAULT_* variables,
    // else the library's own default).
    void Load();
    bool Contains(xkb_keysym_t keysym) const { return m_keysyms.contains(keysym); }

    // Every keysym on any level of the keymap's first layout.
    static std::unordered_set<xkb_keysym_t> Of(xkb_keymap* keymap);

private:
    std::unordered_set<xkb_keysym_t> m_keysyms;
};
