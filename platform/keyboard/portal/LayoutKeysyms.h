#pragma once

#include <array>
#include <unordered_map>
#include <vector>

#include <xkbcommon/xkbcommon.h>

// Which keysym to hand the desktops behind the portal so that the focused
// program reads the one wanted. GNOME types a keysym through the first key
// of the active layout that has it on some level, holding Shift for the
// second level and AltGr for the third, nothing for the fourth, and drops a
// keysym the layout lacks without a word. The program then reads that key
// with the user's locks: with Caps Lock on, the key handed `a` reads `A`, so
// `A` is handed for `a`.
//
// Which of the keymap's layouts is active is not told to a program without
// the focus: the keysym chosen is the one that most layouts read as wanted,
// and the choice says whether every layout does.
class LayoutKeysyms {
public:
    struct Choice {
        // XKB_KEY_NoSymbol where no layout types the keysym wanted.
        xkb_keysym_t send = XKB_KEY_NoSymbol;
        bool everyLayout = false;
    };

    // Reads the layouts afresh: the keymap the compositor hands its clients
    // where there is one, else the XKB default (the XKB_DEFAULT_* variables,
    // else the library's own default).
    void Load();
    // capsLightLit: whether the keyboards' Caps Lock light is lit
    // (CapsLockLit), taken for Caps Lock where the light shows it.
    Choice For(xkb_keysym_t wanted, bool capsLightLit) const;
    // Whether the keyboards' Caps Lock light shows Caps Lock: with the XKB
    // option grp_led:caps it shows the layout instead.
    bool CapsLightShowsCapsLock() const { return m_capsLight; }

    static LayoutKeysyms Of(xkb_keymap* keymap);

private:
    // What a program reads, and the keysym to hand the desktop for it.
    using Reads = std::unordered_map<xkb_keysym_t, xkb_keysym_t>;
    // Indexed by Caps Lock off and on, then by layout.
    std::array<std::vector<Reads>, 2> m_reads;
    bool m_capsLight = false;
};
