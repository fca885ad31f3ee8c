#include "platform/keyboard/wayland/KeymapText.h"

#include <algorithm>
#include <array>

xkb_keycode_t KeycodeOfSlot(std::size_t slot) {
    static const std::array<xkb_keycode_t, kKeymapCapacity> keycodes = [] {
        std::array<xkb_keycode_t, kKeymapCapacity> found{};
        std::size_t next = 0;
        for (xkb_keycode_t keycode = kFirstKeymapKeycode; keycode < kHighestKeymapKeycode;
             ++keycode) {
            if (std::ranges::find(kUserModifierKeycodes, keycode) ==
                    std::end(kUserModifierKeycodes) &&
                std::ranges::find(kCommandKeycodes, keycode) == std::end(kCommandKeycodes)) {
                found[next++] = keycode;
            }
        }
        return found;
    }();
    return keycodes[slot];
}

std::string KeymapText(std::span<const xkb_keysym_t> keysyms) {
    std::string text =
        "xkb_keymap {\n"
        "xkb_keycodes \"ulvex\" {\n"
        "minimum = 8;\n"
        "maximum = 255;\n";
    for (std::size_t i = 0; i < keysyms.size(); ++i) {
        text += "<K" + std::to_string(i) + "> = " + std::to_string(KeycodeOfSlot(i)) + ";\n";
    }
    // Clients take the highest keycode from the keys the keymap names.
    text += "<LAST> = " + std::to_string(kHighestKeymapKeycode) + ";\n";
    text +=
        "};\n"
        "xkb_types \"ulvex\" { include \"complete\" };\n"
        "xkb_compatibility \"ulvex\" { include \"complete\" };\n"
        "xkb_symbols \"ulvex\" {\n";
    std::array<char, 64> name{};
    for (std::size_t i = 0; i < keysyms.size(); ++i) {
        // Names rather than numbers: the X server under XWayland compiles the
        // keymap with its own compiler, which reads names the same way. The
        // keysym twice: X clients that read the core keyboard map take a lone
        // capital letter for its lower-case key.
        xkb_keysym_get_name(keysyms[i], name.data(), name.size());
        text +=
            "key <K" + std::to_string(i) + "> { [ " + name.data() + ", " + name.data() + " ] };\n";
    }
    text +=
        "};\n"
        "};\n";
    return text;
}
