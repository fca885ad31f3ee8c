#include "platform/keyboard/x11/XUserKeyboard.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <iterator>

namespace {

bool IsDown(const char keys[32], KeyCode keycode) {
    return (keys[keycode / 8] >> (keycode % 8)) & 1;
}

}  // namespace

void XUserKeyboard::SetAside(Display* display) {
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) {
        return;
    }
    m_setAside = true;
    m_lockedMods = state.locked_mods;
    m_latchedMods = state.latched_mods;
    m_latchedGroup = state.latched_group;
    m_lockedGroup = state.locked_group;
    m_released.clear();

    char keys[32] = {};
    XQueryKeymap(display, keys);
    const bool anyDown =
        std::any_of(std::begin(keys), std::end(keys), [](char k) { return k != 0; });
    if (XModifierKeymap* modifiers = anyDown ? XGetModifierMapping(display) : nullptr) {
        for (int i = 0; i < 8 * modifiers->max_keypermod; ++i) {
            const KeyCode keycode = modifiers->modifiermap[i];
            if (keycode != 0 && IsDown(keys, keycode)) {
                XTestFakeKeyEvent(display, keycode, False, CurrentTime);
                m_released.push_back(keycode);
            }
        }
        XFreeModifiermap(modifiers);
    }
    if (m_latchedMods != 0) {
        XkbLatchModifiers(display, XkbUseCoreKbd, m_latchedMods, 0);
    }
    if (m_latchedGroup != 0) {
        XkbLatchGroup(display, XkbUseCoreKbd, 0);
    }
    if (m_lockedMods != 0) {
        XkbLockModifiers(display, XkbUseCoreKbd, m_lockedMods, 0);
    }
    if (m_lockedGroup != 0) {
        XkbLockGroup(display, XkbUseCoreKbd, 0);
    }
    if (m_released.empty()) {
        return;
    }
    // A key the release could not take is the user's own; it is theirs to
    // release, and pressing it again later would leave it stuck.
    XSync(display, False);
    XQueryKeymap(display, keys);
    std::erase_if(m_released, [&keys](KeyCode keycode) { return IsDown(keys, keycode); });
}

void XUserKeyboard::PutBack(Display* display) {
    if (!m_setAside) {
        return;
    }
    m_setAside = false;
    XkbLockGroup(display, XkbUseCoreKbd, unsigned(m_lockedGroup));
    if (m_lockedMods != 0) {
        XkbLockModifiers(display, XkbUseCoreKbd, m_lockedMods, m_lockedMods);
    }
    // A millisecond later: typing may have released the same key just now,
    // and a release and press at one server time read as the key's repeat.
    for (KeyCode keycode : m_released) {
        XTestFakeKeyEvent(display, keycode, True, 1);
    }
    if (m_latchedMods != 0) {
        XkbLatchModifiers(display, XkbUseCoreKbd, m_latchedMods, m_latchedMods);
    }
    if (m_latchedGroup != 0) {
        XkbLatchGroup(display, XkbUseCoreKbd, unsigned(m_latchedGroup));
    }
    XFlush(display);
}
