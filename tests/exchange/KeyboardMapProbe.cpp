#include "KeyboardMapProbe.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>

std::vector<unsigned long> ReadKeyboardMap() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return {};
    }
    int first = 0;
    int last = 0;
    XDisplayKeycodes(display, &first, &last);
    int perKeycode = 0;
    KeySym* keysyms = XGetKeyboardMapping(display, KeyCode(first), last - first + 1, &perKeycode);
    std::vector<unsigned long> map;
    if (keysyms) {
        map.assign(keysyms, keysyms + (last - first + 1) * perKeycode);
        XFree(keysyms);
    }
    XCloseDisplay(display);
    return map;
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
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return {};
    }
    int first = 0;
    int last = 0;
    XDisplayKeycodes(display, &first, &last);
    XCloseDisplay(display);
    const std::vector<unsigned long> map = ReadKeyboardMap();
    const std::size_t perKeycode = map.size() / std::size_t(last - first + 1);
    std::vector<KeycodeSymbols> keys;
    for (int keycode = first; keycode <= last; ++keycode) {
        const auto own = map.begin() + std::ptrdiff_t(std::size_t(keycode - first) * perKeycode);
        if (std::find(own, own + std::ptrdiff_t(perKeycode), XK_ISO_Level3_Shift) !=
            own + std::ptrdiff_t(perKeycode)) {
            keys.push_back({static_cast<unsigned char>(keycode),
                            std::vector<unsigned long>(own, own + std::ptrdiff_t(perKeycode))});
        }
    }
    return keys;
}

bool WriteKeysyms(const KeycodeSymbols& key) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return false;
    }
    std::vector<KeySym> keysyms(key.keysyms.begin(), key.keysyms.end());
    XChangeKeyboardMapping(display, key.keycode, int(keysyms.size()), keysyms.data(), 1);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}
