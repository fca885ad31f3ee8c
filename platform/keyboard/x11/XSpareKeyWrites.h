#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstddef>
#include <vector>

#include "platform/keyboard/x11/KeycodeSlots.h"
#include "platform/keyboard/x11/XMapChanges.h"

// The spare keycodes' part of the server's keyboard map, as the XTest typist
// writes it: the connection, our copy of the map, the bindings, the key type
// a bound spare keycode gets, and where our writes are noted so that their
// notices are told from anyone else's.
struct XSpareKeyMap {
    Display* display;
    XkbDescPtr xkb;
    const KeycodeSlots& slots;
    int keyType;
    XMapChanges& changes;
};

// Writes the spare keycodes at these indexes of map.slots into the server's
// map.
void WriteSpareKeys(const XSpareKeyMap& map, const std::vector<std::size_t>& changed);

// After a change of the map by anyone else: gives back the bindings of ours
// (in slots, as they were in our copy xkb) that it left in place.
void GiveBackAfterForeignChange(Display* display, XkbDescPtr xkb, const KeycodeSlots& slots,
                                XMapChanges& changes);
