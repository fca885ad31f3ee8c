#pragma once

#include <unordered_set>

#include <xkbcommon/xkbcommon.h>

// The keysyms the keyboard layouts in use can type. The desktops behind the
// portal type a keysym only through a key of the active layout, and drop the
// others without a word. Which of the keymap's layouts is active is not told
// to a program without the focus: so a keysym of every layout is typed
// whichever is active, one of some layouts only while one of those is.
class LayoutKeysyms {
public:
    // Reads the layouts afresh: the keymap the compositor hands its clients
    // where there is one, else the XKB default (the XKB_DEFAULT_* variables,
    // else the library's own default).
    void Load();
    bool InSomeLayout(xkb_keysym_t keysym) const { return m_some.contains(keysym); }
    bool InEveryLayout(xkb_keysym_t keysym) const { return m_every.contains(keysym); }

    // The keysyms on any level of the keymap's layouts.
    static LayoutKeysyms Of(xkb_keymap* keymap);

private:
    std::unordered_set<xkb_keysym_t> m_some;
    std::unordered_set<xkb_keysym_t> m_every;
};
