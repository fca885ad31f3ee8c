#include "platform/keyboard/wayland/KeymapSlots.h"

#include <algorithm>

#include "platform/keyboard/wayland/KeymapText.h"
#include "platform/keyboard/xkb/Keysyms.h"

std::vector<xkb_keysym_t> NextKeymap(const std::vector<xkb_keysym_t>& keymap,
                                     const std::vector<bool>& kept, std::u32string_view keys) {
    std::vector<std::size_t> free;
    for (std::size_t slot = keymap.size(); slot < kKeymapCapacity; ++slot) {
        free.push_back(slot);
    }
    for (std::size_t slot = 0; slot < keymap.size(); ++slot) {
        if (!kept[slot]) {
            free.push_back(slot);
        }
    }
    std::vector<xkb_keysym_t> missing;
    for (const char32_t key : keys) {
        if (missing.size() == free.size()) {
            break;
        }
        const xkb_keysym_t keysym = KeysymForKey(key);
        if (keysym == XKB_KEY_NoSymbol ||
            std::find(missing.begin(), missing.end(), keysym) != missing.end()) {
            continue;
        }
        const auto held = std::find(keymap.begin(), keymap.end(), keysym);
        if (held == keymap.end()) {
            missing.push_back(keysym);
        } else {
            // Needed again soon: where it is, it costs no swap.
            std::erase(free, static_cast<std::size_t>(held - keymap.begin()));
        }
    }
    std::vector<xkb_keysym_t> next = keymap;
    for (std::size_t i = 0; i < missing.size(); ++i) {
        // Unused slots come first in free, in order, so they extend the keymap.
        if (free[i] == next.size()) {
            next.push_back(missing[i]);
        } else {
            next[free[i]] = missing[i];
        }
    }
    return next;
}
