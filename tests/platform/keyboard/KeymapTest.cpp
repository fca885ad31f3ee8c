// The keymaps the virtual keyboard uploads, and the layout check of the
// portal backend, read back with xkbcommon as a client of the compositor
// reads them; the virtual keyboard where there is no compositor.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/keyboard/KeyTypist.h"
#include "platform/keyboard/VirtualKeyboardTypist.h"
#include "platform/keyboard/portal/LayoutKeysyms.h"
#include "platform/keyboard/wayland/KeymapText.h"

namespace {

struct Context {
    Context() : context(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {}
    ~Context() { xkb_context_unref(context); }
    xkb_context* context;
};

TEST(KeymapTextTest, AFullKeymapTypesEachKeysymOnItsKeycodeAtTheBaseLevel) {
    std::vector<xkb_keysym_t> keysyms;
    // Capital letters, Latin-1, legacy keysyms, CJK, half-width katakana,
    // Return, characters above U+FFFF: a full keymap of them.
    for (char32_t c : std::u32string(U"AZaé中ｶЖ\U0001F600") + kReturnKey) {
        keysyms.push_back(KeysymForKey(c));
    }
    for (char32_t c = 0x4E00; keysyms.size() < kKeymapCapacity; ++c) {
        keysyms.push_back(KeysymForKey(c));
    }
    Context xkb;
    xkb_keymap* keymap =
        xkb_keymap_new_from_string(xkb.context, KeymapText(keysyms).c_str(),
                                   XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    ASSERT_NE(keymap, nullptr);
    // XWayland never delivers keycodes above 255.
    EXPECT_LE(xkb_keymap_max_keycode(keymap), 255u);
    xkb_state* state = xkb_state_new(keymap);
    for (std::size_t i = 0; i < keysyms.size(); ++i) {
        EXPECT_EQ(xkb_state_key_get_one_sym(state, kFirstKeymapKeycode + i), keysyms[i])
            << "keycode " << kFirstKeymapKeycode + i;
    }
    EXPECT_EQ(xkb_state_key_get_utf32(state, kFirstKeymapKeycode + 0), U'A');
    EXPECT_EQ(xkb_state_key_get_utf32(state, kFirstKeymapKeycode + 3), U'é');
    EXPECT_EQ(xkb_state_key_get_utf32(state, kFirstKeymapKeycode + 7), U'\U0001F600');
    xkb_state_unref(state);
    xkb_keymap_unref(keymap);
}

TEST(KeymapTextTest, KeysymsOfKeys) {
    EXPECT_EQ(KeysymForKey(kReturnKey), XKB_KEY_Return);
    EXPECT_EQ(KeysymForKey(U'a'), XKB_KEY_a);
    EXPECT_EQ(KeysymForKey(U'é'), XKB_KEY_eacute);
    EXPECT_EQ(KeysymForKey(U'中'), 0x1004E2Du);
    EXPECT_EQ(KeysymForKey(U'\r'), XKB_KEY_Return);
    EXPECT_EQ(KeysymForKey(U'\t'), XKB_KEY_Tab);
}

TEST(LayoutKeysymsTest, HoldsWhatTheLayoutTypesOnAnyLevelAndNothingElse) {
    Context xkb;
    struct Layout {
        const char* name;
        std::vector<xkb_keysym_t> has, lacks;
    };
    for (const Layout& layout :
         {Layout{"us",
                 {XKB_KEY_a, XKB_KEY_A, XKB_KEY_1, XKB_KEY_exclam, XKB_KEY_Return, XKB_KEY_space},
                 {XKB_KEY_eacute, XKB_KEY_adiaeresis, 0x1004E2D, XKB_KEY_kana_KA}},
          Layout{"de", {XKB_KEY_adiaeresis, XKB_KEY_Adiaeresis, XKB_KEY_ssharp}, {0x1004E2D}},
          Layout{"ru", {XKB_KEY_Cyrillic_a, XKB_KEY_Cyrillic_ZHE}, {XKB_KEY_a}}}) {
        const xkb_rule_names names = {nullptr, nullptr, layout.name, nullptr, nullptr};
        xkb_keymap* keymap =
            xkb_keymap_new_from_names(xkb.context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        ASSERT_NE(keymap, nullptr) << layout.name;
        const auto keysyms = LayoutKeysyms::Of(keymap);
        for (xkb_keysym_t keysym : layout.has) {
            EXPECT_TRUE(keysyms.contains(keysym)) << layout.name << " " << std::hex << keysym;
        }
        for (xkb_keysym_t keysym : layout.lacks) {
            EXPECT_FALSE(keysyms.contains(keysym)) << layout.name << " " << std::hex << keysym;
        }
        xkb_keymap_unref(keymap);
    }
}

TEST(VirtualKeyboardTypistTest, WithoutACompositorItCannotTypeAndUsesUpItsKeys) {
    // No display named (libwayland would try "wayland-0"), and one that is not there.
    for (const char* display : {static_cast<const char*>(nullptr), "/nonexistent/wayland-9"}) {
        unsetenv("WAYLAND_SOCKET");
        display ? setenv("WAYLAND_DISPLAY", display, 1) : unsetenv("WAYLAND_DISPLAY");
        VirtualKeyboardTypist typist;
        EXPECT_FALSE(typist.Open());
        const std::atomic<bool> cancel = false;
        EXPECT_EQ(typist.Type(U"abc", cancel), 3u);
        typist.Close();
    }
}

}  // namespace
