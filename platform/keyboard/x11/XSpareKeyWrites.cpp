#include "platform/keyboard/x11/XSpareKeyWrites.h"

#include <algorithm>
#include <cstdint>

namespace {

// Writes one spare keycode into the local copy of the map.
void WriteKey(const XSpareKeyMap& map, const KeycodeSlots::Key& key) {
    int groups = 0;
    for (int group = 0; group < KeycodeSlots::kGroups; ++group) {
        if (std::any_of(std::begin(key.keysyms[group]), std::end(key.keysyms[group]),
                        [](KeySym k) { return k != NoSymbol; })) {
            groups = group + 1;
        }
    }
    const int type = map.keyType;
    int types[KeycodeSlots::kGroups] = {type, type, type, type};
    XkbMapChangesRec ignored{};
    if (XkbChangeTypesOfKey(map.xkb, key.keycode, groups, XkbAllGroupsMask, types, &ignored) !=
        Success) {
        return;
    }
    KeySym* syms = XkbKeySymsPtr(map.xkb, key.keycode);
    const int width = XkbKeyGroupsWidth(map.xkb, key.keycode);
    for (int group = 0; group < groups; ++group) {
        for (int level = 0; level < std::min(width, KeycodeSlots::kMaxLevels); ++level) {
            syms[group * width + level] = key.keysyms[group][level];
        }
    }
}

}  // namespace

// Writes the spare keycodes at these indexes into the server's map, with
// as many groups as their last bound slot needs (none: no symbols), in
// one request over the range of all spare keycodes, so that a client
// gets one notice for the whole change and every notice names every
// spare keycode. Xlib fetches a changed map only for the keys its
// pending notices name, and forgets a notice that comes while it
// fetches: one naming fewer keys than the later change it forgot would
// leave that change's keys unbound for the client. The keys between
// are written from our copy of the map: a change by anyone else is
// looked for just before (TakeMapNotices).
void WriteSpareKeys(const XSpareKeyMap& map, const std::vector<std::size_t>& changed) {
    if (changed.empty()) {
        return;
    }
    for (std::size_t i : changed) {
        WriteKey(map, map.slots.Keys()[i]);
    }
    XkbMapChangesRec changes{};
    changes.changed = XkbKeySymsMask;
    changes.first_key_sym = map.slots.Keys().front().keycode;
    changes.num_key_syms =
        std::uint8_t(map.slots.Keys().back().keycode - map.slots.Keys().front().keycode + 1);
    XkbChangeMap(map.display, map.xkb, &changes);
    map.changes.Wrote(changes.first_key_sym, changes.num_key_syms);
}

// Our bindings that the other change left in place are given back, so
// that the next scan finds those keycodes spare again; a new layout has
// usually replaced them already. One key a request, written from the
// map as it is now: our copy of every other key is out of date.
void GiveBackAfterForeignChange(Display* display, XkbDescPtr xkb, const KeycodeSlots& slots,
                                XMapChanges& changes) {
    if (!xkb) {
        return;
    }
    XkbDescPtr fresh =
        XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask | XkbKeyActionsMask, XkbUseCoreKbd);
    if (!fresh) {
        return;
    }
    for (const KeycodeSlots::Key& key : slots.Keys()) {
        const KeyCode keycode = key.keycode;
        const int count = XkbKeyNumSyms(fresh, keycode);
        if (count == 0 || count != XkbKeyNumSyms(xkb, keycode) ||
            !std::equal(XkbKeySymsPtr(fresh, keycode), XkbKeySymsPtr(fresh, keycode) + count,
                        XkbKeySymsPtr(xkb, keycode))) {
            continue;
        }
        int types[KeycodeSlots::kGroups] = {};
        XkbMapChangesRec ignored{};
        if (XkbChangeTypesOfKey(fresh, keycode, 0, XkbAllGroupsMask, types, &ignored) != Success) {
            continue;
        }
        XkbMapChangesRec change{};
        change.changed = XkbKeySymsMask;
        change.first_key_sym = keycode;
        change.num_key_syms = 1;
        XkbChangeMap(display, fresh, &change);
        changes.Wrote(keycode, 1);
    }
    XSync(display, False);
    XkbFreeKeyboard(fresh, 0, True);
}
