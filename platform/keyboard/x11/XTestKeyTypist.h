#pragma once

#include <memory>

#include "platform/keyboard/KeyTypist.h"

class KeyboardNotices;

// Types keys into the focused X11 window through the XTest extension, on an
// X connection of its own, opened by Open and closed by Close: the window's
// connection belongs to the user interface thread.
//
// A character that the layout has on a key of its own, at the first or the
// Shift level of any group, is typed with that key. Every other character is
// typed through a spare keycode (one with no keysym at all) bound to the
// character's keysym: each spare keycode carries up to sixteen characters,
// on XKB's four groups of four levels, typed with the group locked to theirs,
// Shift held for the second and fourth level and the layout's
// ISO_Level3_Shift for the third and fourth. A layout without that key gives
// two levels.
//
// What the user's keyboard is doing is set aside for each stretch of typing
// and put back after it (locks, latches, held modifier keys, the locked
// group), so that Caps Lock or a held Shift changes nothing that is typed.
//
// An X client reads a key event with the keyboard map it holds when it handles
// the event, and after a change it fetches the map anew, lazily: a client
// that is behind reads an old key press with the newer map. So a binding is
// never changed while a press of it may still be unread: it is kept for a
// hold time after its last press, bindings are reused least recently used
// first, and the spare keycodes are given back (Idle) only after a quiet
// time. Close gives them back too, after a shorter wait, so that the program
// can end promptly. A change of the keyboard map by anyone else (a new
// layout, a keyboard plugged in) is taken in before the next key.
//
// Without an X server to reach (no DISPLAY, no XTest or XKB extension, a
// Wayland session without XWayland) Open fails and nothing is typed. A server
// that refuses the spare keycodes' bindings leaves the layout's own
// characters; a lost connection ends typing (Failed). Both are told through
// the notices, once a run, and neither ends the program.
class XTestKeyTypist : public KeyTypist {
public:
    explicit XTestKeyTypist(KeyboardNotices* notices = nullptr);
    ~XTestKeyTypist() override;

    bool Open() override;
    std::size_t Type(std::u32string_view keys, const std::atomic<bool>& cancel) override;
    void Idle() override;
    void Close() override;
    bool Failed() const override;

private:
    std::size_t TypeKeys(std::u32string_view keys, const std::atomic<bool>& cancel);

    struct State;
    std::unique_ptr<State> m_state;
};
