#include "KeyboardMapProbe.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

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
