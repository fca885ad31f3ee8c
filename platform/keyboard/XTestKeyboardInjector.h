#pragma once

#include <memory>

#include "platform/keyboard/KeyboardInjector.h"

// Types keyboard records into the focused X11 window through the XTest
// extension.
//
// A Unicode record types its character through a spare keycode (one with no
// keysym) bound to the character's keysym. Rebinding one keycode for every
// character loses or swaps characters: a client reads a key event with the
// keyboard map it holds when it handles the event, and it fetches a changed
// map only some time after the change. So the bindings are kept in a pool of
// up to 100 spare keycodes and changed only for characters the pool lacks,
// all those of the queued records at once where the pool holds them; a
// changed keycode is pressed only once clients have had time to fetch the new
// map, and rebound only once its last press has had time to be read. After
// half a second without typing, the spare keycodes are given back.
//
// Those waits must not hold up the caller, which decodes on the user
// interface thread: records are queued and typed in order by a thread of the
// injector's own, on an X connection of its own.
//
// Virtual key 13 is Return. Virtual key 10, which has no key on Windows,
// types nothing, as do other virtual keys. A UTF-16 surrogate pair, sent as
// two Unicode characters, types the one character it encodes; a lone
// surrogate types nothing.
//
// Without an X server to reach (no DISPLAY, no XTest extension, a Wayland
// session without XWayland) nothing is typed and nothing reported, as with a
// refused SendInput.
class XTestKeyboardInjector : public KeyboardInjector {
public:
    XTestKeyboardInjector();
    // Types what is still queued, then gives back the spare keycodes.
    ~XTestKeyboardInjector() override;

    void SendInput(const KeyboardRecord& record) override;

    bool IsAvailable() const { return m_typist != nullptr; }

private:
    class Typist;
    std::unique_ptr<Typist> m_typist;
};
