#pragma once

#include <X11/Xlib.h>

#include <vector>

// What the user's keyboard is doing when a stretch of typing begins, set
// aside so that the typed keys mean what they say, and put back when the
// stretch ends: locked modifiers (Caps Lock, Num Lock), latched modifiers
// and group (a sticky Shift), modifier keys held down, and the locked group.
//
// A held modifier key is released through XTest and pressed again after.
// Where the server keeps a physical keyboard's keys apart from XTest's, the
// release cannot take a key the user holds; such a key stays down, is not
// pressed again, and its modifier stays in force.
class XUserKeyboard {
public:
    // Reads the state and clears it for typing: no modifier in force and
    // the first group locked.
    void SetAside(Display* display);
    // Gives back what SetAside took, the locked group included.
    void PutBack(Display* display);

    bool IsSetAside() const { return m_setAside; }

private:
    bool m_setAside = false;
    unsigned m_lockedMods = 0;
    unsigned m_latchedMods = 0;
    int m_latchedGroup = 0;
    int m_lockedGroup = 0;
    std::vector<KeyCode> m_released;  // modifier keys released for typing
};
