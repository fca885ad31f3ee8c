// The keymaps the virtual keyboard uploads, read back with xkbcommon as a
// client of the compositor reads them, and which keycode carries what from
// one keymap to the next; the virtual keyboard where there is no compositor.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/keyboard/KeyTypist.h"
#include "platform/keyboard/wayland/KeymapSlots.h"
#include "platform/keyboard/wayland/KeymapText.h"
#include "platform/keyboard/wayland/VirtualKeyboardTypist.h"
#include "platform/keyboard/xkb/Keysyms.h"

namespace {

// Owns one reference to the context and gives it back when the test ends. Keymaps and states made
// from it are released by the tests themselves.
struct Context {
    Context() : context(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {}
    ~Context() { xkb_context_unref(context); }
    xkb_context* context;
};

// Keeps order and duplicates, so the keysym at an index belongs to the key at that index.
std::vector<xkb_keysym_t> Keysyms(std::u32string_view keys) {
    std::vector<xkb_keysym_t> keysyms;
    for (const char32_t key : keys) {
        keysyms.push_back(KeysymForKey(key));
    }
    return keysyms;
}

// What a client of the compositor gets: our keymap compiled by the
// compositor and sent on as text, compiled again.
xkb_keymap* AsClientsGetIt(xkb_context* context, std::span<const xkb_keysym_t> keysyms) {
    // Null means that our own text did not compile, and the caller gets null as well.
    xkb_keymap* uploaded =
        xkb_keymap_new_from_string(context, KeymapText(keysyms).c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                   XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (uploaded == nullptr) {
        return nullptr;
    }
    // The string is a copy of its own, allocated with malloc: it outlives the keymap released next
    // and has to go through free.
    char* sent = xkb_keymap_get_as_string(uploaded, XKB_KEYMAP_FORMAT_TEXT_V1);
    xkb_keymap_unref(uploaded);
    xkb_keymap* received = xkb_keymap_new_from_string(context, sent, XKB_KEYMAP_FORMAT_TEXT_V1,
                                                      XKB_KEYMAP_COMPILE_NO_FLAGS);
    std::free(sent);
    // Null if the second compilation fails; otherwise the caller has to unref the keymap.
    return received;
}

TEST(KeymapTextTest, AFullKeymapTypesEachKeysymOnItsKeycodeAtTheBaseLevel) {
    // The place in this list is the slot: A is 0, é is 3 and the character above U+FFFF is 7,
    // which the checks at the end rely on. Return comes last of the named keys, at 8.
    std::vector<xkb_keysym_t> keysyms;
    // Capital letters, Latin-1, legacy keysyms, CJK, half-width katakana,
    // Return, characters above U+FFFF: a full keymap of them.
    for (char32_t c : std::u32string(U"AZaé中ｶЖ\U0001F600") + kReturnKey) {
        keysyms.push_back(KeysymForKey(c));
    }
    // Fills the slots that are left with consecutive CJK characters, so the last slot is tested
    // too.
    for (char32_t c = 0x4E00; keysyms.size() < kKeymapCapacity; ++c) {
        keysyms.push_back(KeysymForKey(c));
    }
    Context xkb;
    xkb_keymap* keymap = AsClientsGetIt(xkb.context, keysyms);
    ASSERT_NE(keymap, nullptr);
    // A new state has no modifier down and the first layout active, so the lookups below read the
    // base level.
    xkb_state* state = xkb_state_new(keymap);
    for (std::size_t i = 0; i < keysyms.size(); ++i) {
        EXPECT_EQ(xkb_state_key_get_one_sym(state, KeycodeOfSlot(i)), keysyms[i])
            << "keycode " << KeycodeOfSlot(i);
    }
    // Matching keysyms do not show that a client gets the right text. These check the step from
    // keysym to character for a plain letter, a Latin-1 letter and one above U+FFFF.
    EXPECT_EQ(xkb_state_key_get_utf32(state, KeycodeOfSlot(0)), U'A');
    EXPECT_EQ(xkb_state_key_get_utf32(state, KeycodeOfSlot(3)), U'é');
    EXPECT_EQ(xkb_state_key_get_utf32(state, KeycodeOfSlot(7)), U'\U0001F600');
    xkb_state_unref(state);
    xkb_keymap_unref(keymap);
}

TEST(KeymapTextTest, NoCharacterIsOnTheHighestKeycode) {
    // GTK 3 never looks the highest keycode up, and XWayland drops those above 255.
    Context xkb;
    // One keymap of two keys and one of a single key: the highest keycode must be 255 however few
    // slots are used.
    for (const std::u32string& keys : {std::u32string(U"7") + kReturnKey, std::u32string(U"中")}) {
        xkb_keymap* keymap = AsClientsGetIt(xkb.context, Keysyms(keys));
        ASSERT_NE(keymap, nullptr);
        const xkb_keycode_t highest = xkb_keymap_max_keycode(keymap);
        EXPECT_EQ(highest, 255u);
        const xkb_keysym_t* syms = nullptr;
        // A count of 0 means that nothing is bound to this keycode at the base level, although the
        // keymap's range includes it.
        EXPECT_EQ(xkb_keymap_key_get_syms_by_level(keymap, highest, 0, 0, &syms), 0);
        EXPECT_LT(KeycodeOfSlot(keys.size() - 1), highest);
        xkb_keymap_unref(keymap);
    }
    // Keycodes rise with the slot, as the next test checks, so looking at the last slot of a full
    // keymap covers the others.
    EXPECT_LT(KeycodeOfSlot(kKeymapCapacity - 1), kHighestKeymapKeycode);
}

TEST(KeymapTextTest, NoCharacterIsOnAKeycodeTheUserMayHoldAsAModifier) {
    // XWayland drops a press of a keycode that the user's keyboard holds
    // down: no slot may share a keycode with a modifier or lock key of the
    // user's layouts.
    Context xkb;
    for (const char* layout : {"us", "de", "us,ru", "fr", "gb,gr", "jp", "cn"}) {
        // Rules, model, layout, variant and options, in that order. The two null ones leave
        // variant and options to the defaults of xkbcommon.
        const xkb_rule_names names{"evdev", "pc105", layout, nullptr, nullptr};
        xkb_keymap* keymap =
            xkb_keymap_new_from_names(xkb.context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        ASSERT_NE(keymap, nullptr) << layout;
        // One state serves the slots of a layout in turn, so each key must leave it as it was
        // before the next one is pressed.
        xkb_state* state = xkb_state_new(keymap);
        for (std::size_t slot = 0; slot < kKeymapCapacity; ++slot) {
            const xkb_keycode_t keycode = KeycodeOfSlot(slot);
            ASSERT_GE(keycode, kFirstKeymapKeycode);
            if (slot > 0) {
                // Strictly rising keycodes also mean that no two slots share one, so a character
                // cannot overwrite another in the keymap.
                ASSERT_GT(keycode, KeycodeOfSlot(slot - 1));
            }
            // A key that changes the state when pressed is a modifier or lock key.
            xkb_state_update_key(state, keycode, XKB_KEY_DOWN);
            // Read while the key is down, as a modifier such as Shift leaves no trace after its
            // release. The layout is looked at as well because a key that switches layouts changes
            // no modifier.
            const bool changes = xkb_state_serialize_mods(state, XKB_STATE_MODS_EFFECTIVE) != 0 ||
                                 xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE) != 0;
            xkb_state_update_key(state, keycode, XKB_KEY_UP);
            EXPECT_FALSE(changes) << layout << ": keycode " << keycode;
            if (changes) {
                // Caps Lock and Num Lock stay locked after their release.
                xkb_state_unref(state);
                // Without a new state, one lock key would make the slots after it fail too.
                state = xkb_state_new(keymap);
            }
        }
        xkb_state_unref(state);
        xkb_keymap_unref(keymap);
    }
}

TEST(KeymapTextTest, NoCharacterIsOnTheKeycodeOfAKeyThatEditsOrGivesACommand) {
    // Chromium under XWayland acts on what a keycode is on a standard
    // keyboard: a character on BackSpace's keycode deleted the one before.
    const std::vector<xkb_keysym_t> commands = {
        XKB_KEY_Escape,       XKB_KEY_BackSpace,  XKB_KEY_Tab,        XKB_KEY_ISO_Left_Tab,
        XKB_KEY_Return,       XKB_KEY_KP_Enter,   XKB_KEY_Linefeed,   XKB_KEY_Insert,
        XKB_KEY_Delete,       XKB_KEY_Home,       XKB_KEY_End,        XKB_KEY_Prior,
        XKB_KEY_Next,         XKB_KEY_Left,       XKB_KEY_Right,      XKB_KEY_Up,
        XKB_KEY_Down,         XKB_KEY_KP_Insert,  XKB_KEY_KP_Delete,  XKB_KEY_KP_Home,
        XKB_KEY_KP_End,       XKB_KEY_KP_Prior,   XKB_KEY_KP_Next,    XKB_KEY_KP_Left,
        XKB_KEY_KP_Right,     XKB_KEY_KP_Up,      XKB_KEY_KP_Down,    XKB_KEY_KP_Begin,
        XKB_KEY_F1,           XKB_KEY_F5,         XKB_KEY_F6,         XKB_KEY_F7,
        XKB_KEY_F10,          XKB_KEY_F11,        XKB_KEY_F12,        XKB_KEY_Print,
        XKB_KEY_Pause,        XKB_KEY_Menu,       XKB_KEY_Undo,       XKB_KEY_Redo,
        XKB_KEY_Find,         XKB_KEY_Help,       XKB_KEY_Cancel,     XKB_KEY_XF86Copy,
        XKB_KEY_XF86Cut,      XKB_KEY_XF86Paste,  XKB_KEY_XF86Open,   XKB_KEY_XF86Save,
        XKB_KEY_XF86New,      XKB_KEY_XF86Close,  XKB_KEY_XF86Back,   XKB_KEY_XF86Forward,
        XKB_KEY_XF86HomePage, XKB_KEY_XF86Reload, XKB_KEY_XF86Search,
    };
    Context xkb;
    for (const char* layout : {"us", "de"}) {
        const xkb_rule_names names{"evdev", "pc105", layout, nullptr, nullptr};
        xkb_keymap* keymap =
            xkb_keymap_new_from_names(xkb.context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        ASSERT_NE(keymap, nullptr) << layout;
        for (std::size_t slot = 0; slot < kKeymapCapacity; ++slot) {
            const xkb_keycode_t keycode = KeycodeOfSlot(slot);
            const xkb_keysym_t* syms = nullptr;
            // Looks at the unshifted level of the first layout. For a keycode without a key the
            // count is 0 and the loop does not run. The keysyms belong to the keymap and may be
            // read until it is released.
            const int count = xkb_keymap_key_get_syms_by_level(keymap, keycode, 0, 0, &syms);
            for (int i = 0; i < count; ++i) {
                EXPECT_EQ(std::ranges::find(commands, syms[i]), commands.end())
                    << layout << ": keycode " << keycode;
            }
        }
        xkb_keymap_unref(keymap);
    }
}

// NextKeymap takes the keysyms now on the slots, a flag for each slot that must stay as it is, and
// the text to type. Each case gives these three and the exact keymap expected, so the order of
// slots counts too.
TEST(KeymapSlotsTest, NextKeymap) {
    // As many different characters as there are slots: slot i holds U+4E00 + i, and no unused slot
    // is left.
    const std::u32string full = [] {
        std::u32string keys;
        for (char32_t c = 0x4E00; keys.size() < kKeymapCapacity; ++c) {
            keys.push_back(c);
        }
        return keys;
    }();
    // Builds an expected result as the full keymap with a few slots replaced, so a case names just
    // what changes.
    const auto fullWith = [&](std::initializer_list<std::pair<std::size_t, char32_t>> changes) {
        std::u32string keys = full;
        for (const auto& [slot, key] : changes) {
            keys[slot] = key;
        }
        return Keysyms(keys);
    };
    const std::vector<bool> allKept(kKeymapCapacity, true);
    std::vector<bool> twoFree = allKept;
    // Slots 3 and 5 may be rebound and the rest may not.
    twoFree[3] = twoFree[5] = false;
    const std::vector<bool> noneKept(kKeymapCapacity, false);
    struct Case {
        const char* what;
        std::vector<xkb_keysym_t> keymap;
        std::vector<bool> kept;
        std::u32string keys;
        std::vector<xkb_keysym_t> next;
    };
    // In the third case A and B take slots 3 and 5, and C finds none and is left out. In the
    // fourth, slots 0 and 3 hold characters that the text needs, so A, B and C go to 1, 2 and 4.
    // In the last, 0x110001 lies above the highest Unicode code point, 0x10FFFF, and takes no
    // slot, so b gets slot 1.
    const Case cases[] = {
        {"the first scan goes after what the first keymap holds",
         Keysyms(U"\r"),
         {true},
         std::u32string(U"77") + kReturnKey,
         Keysyms(U"\r7")},
        {"unused keycodes are taken before any in use, even one not kept",
         Keysyms(U"ab"),
         {true, false},
         U"xyx",
         Keysyms(U"abxy")},
        {"a kept keycode stays although the text needs it no more, and new characters wait "
         "for free ones",
         Keysyms(full), twoFree, U"ABC", fullWith({{3, U'A'}, {5, U'B'}})},
        {"a free keycode whose character comes before the free ones run out stays", Keysyms(full),
         noneKept, std::u32string(U"A") + full[0] + U"B" + full[3] + U"C",
         fullWith({{1, U'A'}, {2, U'B'}, {4, U'C'}})},
        {"what no key types is left out",
         Keysyms(U"a"),
         {false},
         std::u32string{char32_t{0x110001}, U'b'},
         Keysyms(U"ab")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NextKeymap(c.keymap, c.kept, c.keys), c.next) << c.what;
    }
}

TEST(KeymapSlotsTest, AKeymapHoldsTheFirstCharactersOfALongTextUpToItsCapacity) {
    std::u32string keys;
    for (char32_t c = 0x4E00; c < 0x4E00 + 300; ++c) {
        // Each CJK character comes twice and the a comes every time, so 900 keys hold 301
        // different characters, and repeats must not take a second slot.
        keys += {c, c, U'a'};
    }
    const std::vector<xkb_keysym_t> next = NextKeymap({}, {}, keys);
    ASSERT_EQ(next.size(), kKeymapCapacity);
    EXPECT_EQ(next[0], KeysymForKey(0x4E00));
    EXPECT_EQ(next[1], XKB_KEY_a);
    // Slot 0 has U+4E00 and slot 1 has a, so from slot 2 on, slot n has U+4E00 + n - 1. For the
    // last slot, n is the capacity less 1.
    EXPECT_EQ(next.back(), KeysymForKey(0x4E00 + kKeymapCapacity - 2));
}

TEST(KeysymsTest, KeysOfTheTypistInBothForms) {
    struct Case {
        char32_t key;
        std::uint32_t layoutForm;   // KeysymForKey
        std::uint32_t unicodeForm;  // UnicodeKeysymForKey
    };
    // The forms differ where a character has an older keysym outside Latin-1: U+042F is
    // Cyrillic_YA in one and 0x1000000 + 0x42F = 0x100042F in the other. The typist's Return key
    // is XKB_KEY_Return in both, while the character U+000D becomes 0x100000D in the Unicode form.
    const Case cases[] = {
        {kReturnKey, XKB_KEY_Return, XKB_KEY_Return},
        {U'a', XKB_KEY_a, XKB_KEY_a},
        {U'~', XKB_KEY_asciitilde, XKB_KEY_asciitilde},
        {U'é', XKB_KEY_eacute, XKB_KEY_eacute},
        {U'ÿ', XKB_KEY_ydiaeresis, XKB_KEY_ydiaeresis},
        {U'Я', XKB_KEY_Cyrillic_YA, 0x100042Fu},
        {U'γ', XKB_KEY_Greek_gamma, 0x10003B3u},
        {U'€', XKB_KEY_EuroSign, 0x10020ACu},
        {U'中', 0x1004E2Du, 0x1004E2Du},
        {U'\r', XKB_KEY_Return, 0x100000Du},
        {U'\t', XKB_KEY_Tab, 0x1000009u},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(KeysymForKey(each.key), each.layoutForm) << std::hex << std::uint32_t(each.key);
        EXPECT_EQ(UnicodeKeysymForKey(each.key), each.unicodeForm)
            << std::hex << std::uint32_t(each.key);
    }
}

TEST(VirtualKeyboardTypistTest, WithoutACompositorItCannotTypeAndUsesUpItsKeys) {
    // No display named (libwayland would try "wayland-0"), and one that is not there.
    for (const char* display : {static_cast<const char*>(nullptr), "/nonexistent/wayland-9"}) {
        // libwayland prefers an inherited socket to a display name, so with this variable set the
        // display chosen below would be ignored.
        unsetenv("WAYLAND_SOCKET");
        display ? setenv("WAYLAND_DISPLAY", display, 1) : unsetenv("WAYLAND_DISPLAY");
        VirtualKeyboardTypist typist;
        EXPECT_FALSE(typist.Open());
        const std::atomic<bool> cancel = false;
        // The three keys count as used although none was typed, so a caller that moves on by this
        // number does not stay on the same text.
        EXPECT_EQ(typist.Type(U"abc", cancel), 3u);
        // Close has to be allowed after an Open that failed.
        typist.Close();
    }
}

}  // namespace
