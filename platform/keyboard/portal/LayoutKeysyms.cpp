#include "platform/keyboard/portal/LayoutKeysyms.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <wayland-client.h>

#include "platform/keyboard/wayland/WaylandDisplay.h"

namespace {

struct SeatKeyboard {
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    std::string keymap;
};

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

std::unordered_set<xkb_keysym_t> KeysymsOfLayout(xkb_keymap* keymap, xkb_layout_index_t layout) {
    std::unordered_set<xkb_keysym_t> keysyms;
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap);
         ++key) {
        // A key with fewer layouts than the keymap wraps the layout round
        // them, as XKB does by default.
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, key);
        if (layouts == 0) {
            continue;
        }
        const xkb_layout_index_t own = layout % layouts;
        for (xkb_level_index_t level = 0; level < xkb_keymap_num_levels_for_key(keymap, key, own);
             ++level) {
            const xkb_keysym_t* syms = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(keymap, key, own, level, &syms);
            keysyms.insert(syms, syms + count);
        }
    }
    return keysyms;
}

}  // namespace

void LayoutKeysyms::Load() {
    *this = {};
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (context == nullptr) {
        return;
    }
    const std::string text = CompositorKeymap();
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

LayoutKeysyms LayoutKeysyms::Of(xkb_keymap* keymap) {
    LayoutKeysyms keysyms;
    for (xkb_layout_index_t layout = 0; layout < xkb_keymap_num_layouts(keymap); ++layout) {
        std::unordered_set<xkb_keysym_t> own = KeysymsOfLayout(keymap, layout);
        if (layout == 0) {
            keysyms.m_every = own;
        } else {
            std::erase_if(keysyms.m_every,
                          [&own](xkb_keysym_t keysym) { return !own.contains(keysym); });
        }
        keysyms.m_some.merge(own);
    }
    return keysyms;
}
