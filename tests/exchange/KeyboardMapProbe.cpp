/*
 * Reads and changes the X server's core keyboard map through Xlib. Each call opens its own
 * connection to the default display and closes it again, so the functions share nothing but the
 * server's state.
 */
#include "KeyboardMapProbe.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>

namespace {

// The core map with the first keycode it begins at and its keysyms a keycode.
struct CoreMap {
    int first = 0;
    int perKeycode = 0;
    // One flat list: the keysyms of keycode k begin at (k - first) * perKeycode.
    std::vector<unsigned long> keysyms;
};

CoreMap ReadCoreMap() {
    CoreMap map;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return map;
    }
    int last = 0;
    XDisplayKeycodes(display, &map.first, &last);
    KeySym* keysyms =
        XGetKeyboardMapping(display, KeyCode(map.first), last - map.first + 1, &map.perKeycode);
    if (keysyms) {
        map.keysyms.assign(keysyms, keysyms + (last - map.first + 1) * map.perKeycode);
        XFree(keysyms);
    }
    XCloseDisplay(display);
    return map;
}

}  // namespace

std::vector<unsigned long> ReadKeyboardMap() {
    return ReadCoreMap().keysyms;
}

int ReadLockedGroup() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return -1;
    }
    XkbStateRec state{};
    const int group =
        XkbGetState(display, XkbUseCoreKbd, &state) == Success ? state.locked_group : -1;
    XCloseDisplay(display);
    return group;
}

std::vector<KeycodeSymbols> LevelThreeKeys() {
    const CoreMap map = ReadCoreMap();
    std::vector<KeycodeSymbols> keys;
    // Without a display perKeycode is 0; testing it first also rules out a step of 0 and the
    // division by 0 below.
    for (std::size_t at = 0; map.perKeycode > 0 && at < map.keysyms.size();
         at += std::size_t(map.perKeycode)) {
        const auto own = map.keysyms.begin() + std::ptrdiff_t(at);
        const auto end = own + map.perKeycode;
        if (std::find(own, end, XK_ISO_Level3_Shift) != end) {
            // Turns the offset back into a keycode: with first 8 and 7 keysyms each, offset 700 is
            // keycode 108.
            keys.push_back({static_cast<unsigned char>(map.first + int(at) / map.perKeycode),
                            std::vector<unsigned long>(own, end)});
        }
    }
    return keys;
}

bool WriteKeysyms(const KeycodeSymbols& key) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return false;
    }
    // A copy, because Xlib takes a pointer to keysyms that are not const.
    std::vector<KeySym> keysyms(key.keysyms.begin(), key.keysyms.end());
    XChangeKeyboardMapping(display, key.keycode, int(keysyms.size()), keysyms.data(), 1);
    // Waits until the server has handled the change, so a read that follows sees it.
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}
