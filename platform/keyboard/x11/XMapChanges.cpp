#include "platform/keyboard/x11/XMapChanges.h"

#include <algorithm>

bool XMapChanges::TakeNoticed() {
    const bool noticed = m_noticed;
    m_noticed = false;
    return noticed;
}

bool XMapChanges::IsOwnChange(const XkbMapNotifyEvent& change) {
    constexpr unsigned kOurs = XkbKeySymsMask | XkbKeyActionsMask | XkbKeyBehaviorsMask |
                               XkbVirtualModMapMask | XkbExplicitComponentsMask;
    if ((change.changed & ~kOurs) != 0 || (change.changed & XkbKeySymsMask) == 0) {
        return false;
    }
    const auto write = std::find(m_ownWrites.begin(), m_ownWrites.end(),
                                 std::pair(int(change.first_key_sym), int(change.num_key_syms)));
    if (write == m_ownWrites.end()) {
        return false;
    }
    m_ownWrites.erase(write);
    return true;
}

// The server tells of every change once for the core keyboard and again for
// each device under it, and tells of a new keyboard each time another device
// takes over the core keyboard (XTest's, the user's): only the core
// keyboard's notices count, and whether the map really changed is found by
// reading it (IsStill).
void XMapChanges::Take(XEvent& event, XkbDescPtr xkb) {
    if (event.type != m_xkbEventType) {
        return;  // the root window's children, a late answer to a ping
    }
    auto& xkbEvent = reinterpret_cast<XkbEvent&>(event);
    if (xkb && xkbEvent.any.device != int(xkb->device_spec)) {
        return;
    }
    if (xkbEvent.any.xkb_type == XkbNewKeyboardNotify ||
        (xkbEvent.any.xkb_type == XkbMapNotify && !IsOwnChange(xkbEvent.map))) {
        m_noticed = true;
    }
}

bool XMapChanges::IsStill(Display* display, XkbDescPtr xkb) {
    if (!xkb) {
        return false;
    }
    XkbDescPtr now = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    if (!now) {
        return false;
    }
    bool same = now->map->num_types == xkb->map->num_types &&
                now->min_key_code == xkb->min_key_code && now->max_key_code == xkb->max_key_code;
    for (int t = 0; same && t < now->map->num_types; ++t) {
        const XkbKeyTypeRec& a = now->map->types[t];
        const XkbKeyTypeRec& b = xkb->map->types[t];
        same = a.num_levels == b.num_levels && a.mods.mask == b.mods.mask &&
               a.map_count == b.map_count;
    }
    for (int k = now->min_key_code; same && k <= now->max_key_code; ++k) {
        const XkbSymMapRec& a = now->map->key_sym_map[k];
        const XkbSymMapRec& b = xkb->map->key_sym_map[k];
        same = a.group_info == b.group_info && a.width == b.width &&
               std::equal(a.kt_index, a.kt_index + XkbNumKbdGroups, b.kt_index) &&
               std::equal(XkbKeySymsPtr(now, k), XkbKeySymsPtr(now, k) + XkbKeyNumSyms(now, k),
                          XkbKeySymsPtr(xkb, k));
    }
    XkbFreeKeyboard(now, 0, True);
    return same;
}
