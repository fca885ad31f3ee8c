#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <utility>
#include <vector>

// The server's notices of changes of the keyboard map, told apart: those
// that answer the typist's own writes, and those that may be anyone else's
// (a new layout, a keyboard plugged in), after which the typist reads the
// map again.
class XMapChanges {
public:
    // Starts over on a connection whose XKB events have this type, with no
    // write of ours outstanding.
    void Reset(int xkbEventType) {
        m_xkbEventType = xkbEventType;
        m_ownWrites.clear();
        m_noticed = false;
    }
    // A write of ours over `count` keycodes from `first`, whose notice is to
    // come.
    void Wrote(int first, int count) { m_ownWrites.emplace_back(first, count); }
    // Takes an event of the typist's connection; xkb is the map it holds.
    void Take(XEvent& event, XkbDescPtr xkb);
    // Whether a change that may be someone else's came since the last call.
    bool TakeNoticed();

    // Whether the server's map is still `xkb`, with our bindings: the key
    // types and every key's groups, types and keysyms.
    static bool IsStill(Display* display, XkbDescPtr xkb);

private:
    // Whether a notice answers one of our own writes (the same keys; the
    // server may add the actions it derives from keysyms).
    bool IsOwnChange(const XkbMapNotifyEvent& change);

    int m_xkbEventType = -1;
    // Our writes whose notices have not come yet: first keycode and count.
    std::vector<std::pair<int, int>> m_ownWrites;
    bool m_noticed = false;
};
