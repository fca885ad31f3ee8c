#include "platform/keyboard/x11/XLayoutKeys.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/keyboard/KeyTypist.h"

void XLayoutKeys::Read(Display* display, XkbDescPtr xkb) {
    m_characters.clear();
    m_shiftKeycode = XKeysymToKeycode(display, XK_Shift_L);
    FindLevelThree(display, xkb);
    for (int group = 0; group < XkbNumKbdGroups; ++group) {
        // Unshifted keys first, so that a character on both levels is
        // typed without Shift; the Shift level only with a Shift key.
        for (int level = 0; level < (m_shiftKeycode != 0 ? 2 : 1); ++level) {
            for (int keycode = xkb->min_key_code; keycode <= xkb->max_key_code; ++keycode) {
                Add(xkb, KeyCode(keycode), group, level);
            }
        }
    }
}

const XLayoutKeys::Key* XLayoutKeys::Find(char32_t key) const {
    const auto it = m_characters.find(key);
    return it == m_characters.end() ? nullptr : &it->second;
}

int XLayoutKeys::Levels() const {
    if (m_shiftKeycode == 0) {
        return 1;
    }
    return m_fourLevelType >= 0 ? 4 : 2;
}

// Takes the key's character at this group and level into the layout's
// characters, when the level is the one reached with no modifier or
// with Shift alone.
void XLayoutKeys::Add(XkbDescPtr xkb, KeyCode keycode, int group, int level) {
    if (group >= XkbKeyNumGroups(xkb, keycode) || level >= XkbKeyGroupWidth(xkb, keycode, group)) {
        return;
    }
    const XkbKeyTypeRec& type = *XkbKeyKeyType(xkb, keycode, group);
    if (level == 1 && !ShiftReaches(type, 1)) {
        return;
    }
    const KeySym keysym = XkbKeySymEntry(xkb, keycode, level, group);
    if (keysym == XK_Return) {
        m_characters.try_emplace(kReturnKey, Key{keycode, group, level == 1});
        return;
    }
    // Keypad keys are left alone: a terminal may send them as escapes.
    if (IsKeypadKey(keysym)) {
        return;
    }
    const char32_t character = xkb_keysym_to_utf32(std::uint32_t(keysym));
    if (character >= 0x20 && character != 0x7F) {
        m_characters.try_emplace(character, Key{keycode, group, level == 1});
    }
}

bool XLayoutKeys::ShiftReaches(const XkbKeyTypeRec& type, int level) {
    for (int e = 0; e < type.map_count; ++e) {
        const XkbKTMapEntryRec& entry = type.map[e];
        if (entry.active && entry.mods.mask == ShiftMask) {
            return entry.level == level;
        }
    }
    return false;
}

// Finds the ISO_Level3_Shift key, the real modifier it sets, and a key
// type whose levels are none, Shift, that modifier, and both.
void XLayoutKeys::FindLevelThree(Display* display, XkbDescPtr xkb) {
    m_level3Keycode = XKeysymToKeycode(display, XK_ISO_Level3_Shift);
    m_fourLevelType = -1;
    unsigned level3Mask = 0;
    if (XModifierKeymap* modifiers = XGetModifierMapping(display)) {
        for (int mod = 0; mod < 8; ++mod) {
            for (int i = 0; i < modifiers->max_keypermod; ++i) {
                const KeyCode keycode = modifiers->modifiermap[mod * modifiers->max_keypermod + i];
                if (m_level3Keycode != 0 && keycode == m_level3Keycode) {
                    level3Mask |= 1u << mod;
                }
            }
        }
        XFreeModifiermap(modifiers);
    }
    if (level3Mask == 0 || (level3Mask & (ShiftMask | LockMask)) != 0) {
        return;
    }
    for (int index = 0; index < xkb->map->num_types; ++index) {
        const XkbKeyTypeRec& type = xkb->map->types[index];
        if (type.num_levels != 4 || type.mods.mask != (ShiftMask | level3Mask)) {
            continue;
        }
        int levels = 0;  // one bit for each of levels 2 to 4 found as wanted
        for (int e = 0; e < type.map_count; ++e) {
            const XkbKTMapEntryRec& entry = type.map[e];
            const unsigned mods = entry.mods.mask;
            if (!entry.active) {
                continue;
            }
            if (mods == ShiftMask && entry.level == 1) {
                levels |= 1;
            } else if (mods == level3Mask && entry.level == 2) {
                levels |= 2;
            } else if (mods == (ShiftMask | level3Mask) && entry.level == 3) {
                levels |= 4;
            }
        }
        if (levels == 7) {
            m_fourLevelType = index;
            return;
        }
    }
}
