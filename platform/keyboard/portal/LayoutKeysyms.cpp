/*
 * Builds tables that lead from the keysym a program should read to the one to send, for each
 * layout with Caps Lock off and on, and chooses from them. Load gets the keymap from the
 * compositor over a short Wayland connection and hands it to Of. There each layout's keysyms are
 * located, pressed in a simulated xkb state with the modifiers the desktop would hold, and the
 * results turned round into a table. For only looks things up, so its choices are as fresh as the
 * last Load.
 */
#include "platform/keyboard/portal/LayoutKeysyms.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <wayland-client.h>

#include "platform/keyboard/wayland/WaylandDisplay.h"

namespace {

// The data of both listeners. It lives on CompositorKeymap's stack, so events may be dispatched
// only while that function runs.
struct SeatKeyboard {
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    std::string keymap;
};

// Another format is treated like a failed mapping, so that the descriptor, which belongs to the
// receiver, is closed either way. strnlen drops the terminating null and stays within size if
// there is none.
void OnKeymap(void* data, wl_keyboard*, std::uint32_t format, int fd, std::uint32_t size) {
    auto* state = static_cast<SeatKeyboard*>(data);
    void* text = format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1
                     ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0)
                     : MAP_FAILED;
    if (text != MAP_FAILED) {
        const auto* chars = static_cast<const char*>(text);
        state->keymap.assign(chars, strnlen(chars, size));
        munmap(text, size);
    }
    close(fd);
}

// libwayland aborts on an event whose listener entry is null, so the events of no interest need
// handlers too.
void OnEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void OnLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void OnKey(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void OnModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                 std::uint32_t) {}
void OnRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

const wl_keyboard_listener kKeyboardListener = {
    &OnKeymap, &OnEnter, &OnLeave, &OnKey, &OnModifiers, &OnRepeatInfo,
};

void OnCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
    auto* state = static_cast<SeatKeyboard*>(data);
    // Capabilities can be announced again; the null check keeps a second keyboard from replacing
    // the first, which would then never be destroyed.
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && state->keyboard == nullptr) {
        state->keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(state->keyboard, &kKeyboardListener, state);
    }
}

void OnSeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener kSeatListener = {&OnCapabilities, &OnSeatName};

// The keymap text the compositor sends a client's keyboard, or nothing
// without a compositor or a keyboard on its seat.
std::string CompositorKeymap() {
    WaylandDisplay wayland;
    SeatKeyboard state;
    // Version 1 has no release requests for the seat or its keyboard, hence the plain destroy
    // calls below.
    state.seat = static_cast<wl_seat*>(wayland.Bind(&wl_seat_interface, 1));
    if (state.seat == nullptr) {
        return {};
    }
    wl_seat_add_listener(state.seat, &kSeatListener, &state);
    // One trip for the capabilities, one for the keymap they bring.
    wayland.Roundtrip();
    wayland.Roundtrip();
    if (state.keyboard != nullptr) {
        wl_keyboard_destroy(state.keyboard);
    }
    wl_seat_destroy(state.seat);
    return state.keymap;
}

struct KeyLevel {
    xkb_keycode_t key;
    xkb_level_index_t level;
};

// Where the desktop finds each keysym of a layout: its first key, and the
// first level of that key, that has it.
std::unordered_map<xkb_keysym_t, KeyLevel> FirstKeys(xkb_keymap* keymap,
                                                     xkb_layout_index_t layout) {
    std::unordered_map<xkb_keysym_t, KeyLevel> first;
    // The desktop's search ends short of the highest keycode.
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key < xkb_keymap_max_keycode(keymap);
         ++key) {
        for (xkb_level_index_t level = 0;
             level < xkb_keymap_num_levels_for_key(keymap, key, layout); ++level) {
            const xkb_keysym_t* syms = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(keymap, key, layout, level, &syms);
            for (int i = 0; i < count; ++i) {
                // try_emplace keeps the earliest place: a keysym on level 1 of key 24 and on level
                // 0 of key 30 stays with key 24.
                first.try_emplace(syms[i], KeyLevel{key, level});
            }
        }
    }
    return first;
}

// The modifiers the desktop holds for a level: those its key for Shift or
// AltGr sets, none for the first and the fourth.
xkb_mod_mask_t LevelModifiers(xkb_keymap* keymap, xkb_layout_index_t layout,
                              const std::unordered_map<xkb_keysym_t, KeyLevel>& first,
                              xkb_level_index_t level) {
    // Levels count from 0, so 1 is the Shift level and 2 the AltGr one.
    const xkb_keysym_t modifier = level == 1   ? XKB_KEY_Shift_L
                                  : level == 2 ? XKB_KEY_ISO_Level3_Shift
                                               : XKB_KEY_NoSymbol;
    const auto found = first.find(modifier);
    if (found == first.end()) {
        return 0;
    }
    xkb_state* state = xkb_state_new(keymap);
    xkb_state_update_mask(state, 0, 0, 0, 0, 0, layout);
    // Pressing the key in a scratch state yields the modifiers this keymap really gives it, with
    // no mask assumed.
    xkb_state_update_key(state, found->second.key, XKB_KEY_DOWN);
    const xkb_mod_mask_t mods = xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED);
    xkb_state_unref(state);
    return mods;
}

// The modifiers the desktop holds for each of the first three levels.
using LevelMods = std::array<xkb_mod_mask_t, 3>;

// What a program reads of each keysym handed the desktop with this layout
// active and these locks on.
std::unordered_map<xkb_keysym_t, xkb_keysym_t> ReadsOfLayout(
    xkb_keymap* keymap, xkb_layout_index_t layout,
    const std::unordered_map<xkb_keysym_t, KeyLevel>& first, const LevelMods& levelMods,
    xkb_mod_mask_t locked) {
    std::unordered_map<xkb_keysym_t, xkb_keysym_t> reads;
    xkb_state* state = xkb_state_new(keymap);
    for (const auto& [sent, where] : first) {
        const xkb_mod_mask_t held = where.level < levelMods.size() ? levelMods[where.level] : 0;
        xkb_state_update_mask(state, held, 0, locked, 0, 0, layout);
        // On a US layout with Caps Lock locked, `A` is found on level 1, so Shift is held, and the
        // two together read `a`: the table gets `a` -> `A`.
        const xkb_keysym_t read = xkb_state_key_get_one_sym(state, where.key);
        if (read == XKB_KEY_NoSymbol) {
            // Also the result where the key gives several keysyms at once, which no single wanted
            // keysym could match.
            continue;
        }
        // Of several keysyms read alike, the one read as itself, else the
        // lowest, so that the choice does not depend on the map's order.
        auto [it, added] = reads.try_emplace(read, sent);
        // If 0xe6, 0xaa and 0x61 are all read as 0x61, 0xaa replaces 0xe6, and 0x61 replaces
        // either and is then kept.
        if (!added && it->second != read && (sent == read || sent < it->second)) {
            it->second = sent;
        }
    }
    xkb_state_unref(state);
    return reads;
}

// Lit with Caps Lock on in the first layout, and unlit with it off in every
// layout.
bool LightShowsCapsLock(xkb_keymap* keymap, xkb_mod_mask_t capsMask) {
    if (capsMask == 0) {
        return false;
    }
    xkb_state* state = xkb_state_new(keymap);
    xkb_state_update_mask(state, 0, 0, capsMask, 0, 0, 0);
    // A keymap without this light gives -1, which is neither 1 here nor 0 below, and so counts as
    // not showing Caps Lock.
    bool shows = xkb_state_led_name_is_active(state, XKB_LED_NAME_CAPS) == 1;
    // A light that follows the layout is found out here: it is lit in some layout with nothing
    // locked.
    for (xkb_layout_index_t layout = 0; shows && layout < xkb_keymap_num_layouts(keymap);
         ++layout) {
        xkb_state_update_mask(state, 0, 0, 0, 0, 0, layout);
        shows = xkb_state_led_name_is_active(state, XKB_LED_NAME_CAPS) == 0;
    }
    xkb_state_unref(state);
    return shows;
}

}  // namespace

// Empties the tables first, so that where no context or keymap can be made, For finds nothing
// instead of answering from an earlier layout.
void LayoutKeysyms::Load() {
    *this = {};
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (context == nullptr) {
        return;
    }
    const std::string text = CompositorKeymap();
    // The default is only for a missing text; one that does not compile leaves the tables empty.
    xkb_keymap* keymap =
        text.empty() ? xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS)
                     : xkb_keymap_new_from_string(context, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                  XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap != nullptr) {
        *this = Of(keymap);
        xkb_keymap_unref(keymap);
    }
    xkb_context_unref(context);
}

LayoutKeysyms::Choice LayoutKeysyms::For(xkb_keysym_t wanted, bool capsLightLit) const {
    // Where the light does not show Caps Lock, the tables for Caps Lock off are used whatever the
    // light says.
    const std::vector<Reads>& layouts = m_reads[capsLightLit && m_capsLight ? 1 : 0];
    Choice best;
    std::size_t agreeing = 0;
    for (const Reads& reads : layouts) {
        const auto found = reads.find(wanted);
        // A candidate equal to the best so far has been counted already.
        if (found == reads.end() || found->second == best.send) {
            continue;
        }
        const std::size_t count =
            std::count_if(layouts.begin(), layouts.end(), [&](const Reads& other) {
                const auto same = other.find(wanted);
                return same != other.end() && same->second == found->second;
            });
        // On a tie the earlier layout's keysym stays. If three layouts want X, Y and Y sent, X
        // counts 1 and Y 2, so Y is sent and everyLayout is false, 2 being less than 3.
        if (count > agreeing) {
            best.send = found->second;
            agreeing = count;
        }
    }
    // Without the first test, having no layouts at all would pass as agreement, 0 of 0.
    best.everyLayout = agreeing > 0 && agreeing == layouts.size();
    return best;
}

LayoutKeysyms LayoutKeysyms::Of(xkb_keymap* keymap) {
    LayoutKeysyms keysyms;
    const xkb_mod_index_t caps = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CAPS);
    // Modifier index 1 gives mask 2. Without a Caps Lock modifier the mask is 0, and both tables
    // of a layout come out alike.
    const xkb_mod_mask_t capsMask = caps == XKB_MOD_INVALID ? 0 : xkb_mod_mask_t{1} << caps;
    keysyms.m_capsLight = LightShowsCapsLock(keymap, capsMask);
    for (xkb_layout_index_t layout = 0; layout < xkb_keymap_num_layouts(keymap); ++layout) {
        const auto first = FirstKeys(keymap, layout);
        const LevelMods levelMods = {0, LevelModifiers(keymap, layout, first, 1),
                                     LevelModifiers(keymap, layout, first, 2)};
        // Both lists grow together, so a layout has the same index in each.
        keysyms.m_reads[0].push_back(ReadsOfLayout(keymap, layout, first, levelMods, 0));
        keysyms.m_reads[1].push_back(ReadsOfLayout(keymap, layout, first, levelMods, capsMask));
    }
    return keysyms;
}
