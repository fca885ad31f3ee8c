#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <unordered_map>

// What the keyboard layout lets the XTest typist type without changing the
// map: the characters on the layout's own keys, at the first and the Shift
// level of every group (the first group first, unshifted first), Return;
// and the keys a spare keycode's levels are typed with: Shift, and the
// layout's ISO_Level3_Shift key with a key type that reads it and Shift as
// four levels. Read anew whenever the map may have changed.
class XLayoutKeys {
public:
    // A key of the layout that types a character.
    struct Key {
        KeyCode keycode;
        int group;
        bool shifted;
    };

    void Read(Display* display, XkbDescPtr xkb);

    // The layout's key for a key of the typist (a character, or kReturnKey);
    // null when it takes a spare keycode.
    const Key* Find(char32_t key) const;

    KeyCode ShiftKeycode() const { return m_shiftKeycode; }
    KeyCode Level3Keycode() const { return m_level3Keycode; }
    // The key type of four levels, or -1: spare keycodes then have two.
    int FourLevelType() const { return m_fourLevelType; }
    // How many levels a spare keycode can have: 1 without a Shift key, 4
    // with the level-three key and its type, else 2.
    int Levels() const;

private:
    void Add(XkbDescPtr xkb, KeyCode keycode, int group, int level);
    static bool ShiftReaches(const XkbKeyTypeRec& type, int level);
    void FindLevelThree(Display* display, XkbDescPtr xkb);

    std::unordered_map<char32_t, Key> m_characters;
    KeyCode m_shiftKeycode = 0;
    KeyCode m_level3Keycode = 0;
    int m_fourLevelType = -1;
};
