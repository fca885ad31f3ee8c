// The user's own keyboard on a Wayland seat that has none (a headless
// compositor): a virtual keyboard with a layout of the user's, whose keys and
// locks a script drives, so that a test can hold Shift, lock Caps Lock or
// switch the layout group while the program types, and press the user's keys
// afterwards to see what they give.
//
//   ulvex-e2e-wl-user-keyboard <layout>[,<layout>...]
//
// Reads one command a line from standard input and answers each with "ok"
// once the compositor has handled it ("error ..." for a line it cannot do):
//
//   press <evdev code>     presses a key and keeps it down
//   release <evdev code>   releases it
//   tap <evdev code>       presses and releases a key
//   lock-group <group>     locks the layout group (0 is the first)
//
// The keyboard's state follows its keys as a real keyboard's does (Caps Lock
// locks, Shift is depressed while held), and is sent with each change.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace {

struct Globals {
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == nullptr) {
        globals->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
        globals->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

std::uint32_t Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

class UserKeyboard {
public:
    UserKeyboard(zwp_virtual_keyboard_v1* keyboard, xkb_keymap* keymap)
        : m_keyboard(keyboard), m_state(xkb_state_new(keymap)) {}
    ~UserKeyboard() { xkb_state_unref(m_state); }

    void Key(std::uint32_t evdev, bool down) {
        zwp_virtual_keyboard_v1_key(
            m_keyboard, Now(), evdev,
            down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
        xkb_state_update_key(m_state, evdev + 8, down ? XKB_KEY_DOWN : XKB_KEY_UP);
        SendModifiers();
    }

    void LockGroup(std::uint32_t group) {
        xkb_state_update_mask(m_state, Mods(XKB_STATE_MODS_DEPRESSED), Mods(XKB_STATE_MODS_LATCHED),
                              Mods(XKB_STATE_MODS_LOCKED), 0, 0, group);
        SendModifiers();
    }

private:
    std::uint32_t Mods(xkb_state_component component) const {
        return xkb_state_serialize_mods(m_state, component);
    }

    void SendModifiers() {
        zwp_virtual_keyboard_v1_modifiers(
            m_keyboard, Mods(XKB_STATE_MODS_DEPRESSED), Mods(XKB_STATE_MODS_LATCHED),
            Mods(XKB_STATE_MODS_LOCKED),
            xkb_state_serialize_layout(m_state, XKB_STATE_LAYOUT_LOCKED));
    }

    zwp_virtual_keyboard_v1* m_keyboard;
    xkb_state* m_state;
};

bool UploadKeymap(zwp_virtual_keyboard_v1* keyboard, xkb_keymap* keymap) {
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    const std::size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("user-keymap", MFD_CLOEXEC);
    const bool written = fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size);
    std::free(text);
    if (written) {
        zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                       static_cast<std::uint32_t>(size));
    }
    if (fd >= 0) {
        close(fd);
    }
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <layout>[,<layout>...]\n", argv[0]);
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no Wayland display\n");
        return 1;
    }
    Globals globals;
    static const wl_registry_listener listener = {OnGlobal, OnGlobalRemove};
    wl_registry_add_listener(wl_display_get_registry(display), &listener, &globals);
    wl_display_roundtrip(display);
    if (globals.seat == nullptr || globals.manager == nullptr) {
        std::fprintf(stderr, "the compositor offers no seat or no virtual keyboards\n");
        return 1;
    }

    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", argv[1], nullptr, nullptr};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) {
        std::fprintf(stderr, "no keymap for layout %s\n", argv[1]);
        return 1;
    }
    zwp_virtual_keyboard_v1* keyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.manager, globals.seat);
    if (!UploadKeymap(keyboard, keymap) || wl_display_roundtrip(display) < 0) {
        std::fprintf(stderr, "the compositor refused the keyboard\n");
        return 1;
    }
    UserKeyboard user(keyboard, keymap);
    std::cout << "ok" << std::endl;

    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream words(line);
        std::string command;
        std::uint32_t value = 0;
        words >> command;
        const bool hasValue = static_cast<bool>(words >> value);
        std::string answer = "ok";
        if (command == "press" && hasValue) {
            user.Key(value, true);
        } else if (command == "release" && hasValue) {
            user.Key(value, false);
        } else if (command == "tap" && hasValue) {
            user.Key(value, true);
            user.Key(value, false);
        } else if (command == "lock-group" && hasValue) {
            user.LockGroup(value);
        } else {
            answer = "error: " + line;
        }
        if (wl_display_roundtrip(display) < 0) {
            std::fprintf(stderr, "the connection to the compositor failed\n");
            return 1;
        }
        std::cout << answer << std::endl;
    }
    zwp_virtual_keyboard_v1_destroy(keyboard);
    wl_display_roundtrip(display);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    wl_display_disconnect(display);
    return 0;
}
