// Which keysym the portal backend hands the desktop for each one wanted, in
// real XKB layouts, with Caps Lock off and on, and whether the keyboards'
// Caps Lock light tells which.

#include <gtest/gtest.h>

#include <vector>

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/keyboard/portal/LayoutKeysyms.h"

namespace {

// Checks the answers of LayoutKeysyms against keymaps that libxkbcommon compiles from layout
// names. Both tests walk a table: a row's keymap is compiled, handed to LayoutKeysyms::Of,
// questioned and then released, while one xkb context serves the whole test. The first test asks
// For what to send for a wanted keysym, given the state of Caps Lock, and whether that answer
// holds in every layout of the keymap. The second asks whether the Caps Lock light may be read as
// that state at all.
constexpr xkb_keysym_t kNone = XKB_KEY_NoSymbol;

struct Case {
    xkb_keysym_t wanted;
    bool capsLock;
    // kNone where the wanted keysym cannot be had: é in "us", or a level that needs more than the
    // desktop will hold, as ¿ in "de".
    xkb_keysym_t send;
    // Whether the answer is good whichever layout is active. In "us,ru" the digit 1 is in both
    // layouts and gives true, while a is in one of them and gives false. A row that sends kNone
    // expects false, even with a single layout.
    bool everyLayout;
};

struct Layouts {
    // A comma-separated list in XKB's form; each name becomes one layout of the same keymap, in
    // that order.
    const char* names;
    std::vector<Case> cases;
};

// With Caps Lock on, a letter has to be sent in the other case. For a wanted a the answer is A:
// the desktop presses Shift for A, and Shift with Caps Lock reads as a again. Digits and signs are
// not turned, so 1 and @ are sent as they are.
TEST(LayoutKeysymsTest, HandsTheKeysymThatTheActiveLayoutReadsAsWanted) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    ASSERT_NE(context, nullptr);
    for (const Layouts& layouts : {
             Layouts{"us",
                     {
                         {XKB_KEY_a, false, XKB_KEY_a, true},
                         {XKB_KEY_A, false, XKB_KEY_A, true},
                         {XKB_KEY_exclam, false, XKB_KEY_exclam, true},
                         {XKB_KEY_Return, false, XKB_KEY_Return, true},
                         {XKB_KEY_space, false, XKB_KEY_space, true},
                         {XKB_KEY_eacute, false, kNone, false},
                         {0x1004E2D, false, kNone, false},
                         // Caps Lock turns the letters only.
                         {XKB_KEY_a, true, XKB_KEY_A, true},
                         {XKB_KEY_Z, true, XKB_KEY_z, true},
                         {XKB_KEY_1, true, XKB_KEY_1, true},
                         {XKB_KEY_at, true, XKB_KEY_at, true},
                         {XKB_KEY_Return, true, XKB_KEY_Return, true},
                     }},
             Layouts{"de",
                     {
                         {XKB_KEY_adiaeresis, false, XKB_KEY_adiaeresis, true},
                         {XKB_KEY_ssharp, false, XKB_KEY_ssharp, true},
                         // AltGr+Q: the third level, with AltGr held.
                         {XKB_KEY_at, false, XKB_KEY_at, true},
                         // Shift+AltGr+ß: nothing is held for a fourth level.
                         {XKB_KEY_questiondown, false, kNone, false},
                         {XKB_KEY_adiaeresis, true, XKB_KEY_Adiaeresis, true},
                         {XKB_KEY_Adiaeresis, true, XKB_KEY_adiaeresis, true},
                         {XKB_KEY_y, true, XKB_KEY_Y, true},
                         {XKB_KEY_at, true, XKB_KEY_at, true},
                     }},
             Layouts{"ru",
                     {
                         {XKB_KEY_Cyrillic_a, false, XKB_KEY_Cyrillic_a, true},
                         {XKB_KEY_Cyrillic_ZHE, true, XKB_KEY_Cyrillic_zhe, true},
                         {XKB_KEY_Cyrillic_ya, true, XKB_KEY_Cyrillic_YA, true},
                         {XKB_KEY_a, false, kNone, false},
                     }},
             // Typed in whichever is active, which a program without the
             // focus is not told.
             Layouts{"us,ru",
                     {
                         {XKB_KEY_1, false, XKB_KEY_1, true},
                         {XKB_KEY_period, true, XKB_KEY_period, true},
                         {XKB_KEY_Return, true, XKB_KEY_Return, true},
                         {XKB_KEY_a, false, XKB_KEY_a, false},
                         {XKB_KEY_at, false, XKB_KEY_at, false},
                         {XKB_KEY_numerosign, false, XKB_KEY_numerosign, false},
                         {XKB_KEY_a, true, XKB_KEY_A, false},
                         {XKB_KEY_Cyrillic_ZHE, true, XKB_KEY_Cyrillic_zhe, false},
                         {XKB_KEY_eacute, false, kNone, false},
                     }},
             Layouts{"ru,us",
                     {
                         {XKB_KEY_Return, false, XKB_KEY_Return, true},
                         {XKB_KEY_z, true, XKB_KEY_Z, false},
                         {XKB_KEY_Cyrillic_ya, false, XKB_KEY_Cyrillic_ya, false},
                     }},
         }) {
        // The fields are rules, model, layout, variant and options. A null one leaves the choice
        // to libxkbcommon's defaults.
        const xkb_rule_names names = {nullptr, nullptr, layouts.names, nullptr, nullptr};
        xkb_keymap* keymap =
            xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        // Ends the test here, since the calls below need a keymap.
        ASSERT_NE(keymap, nullptr) << layouts.names;
        // Built once for the keymap and asked for each case, so the cases also show that one
        // answer does not disturb the next.
        const LayoutKeysyms keysyms = LayoutKeysyms::Of(keymap);
        for (const Case& each : layouts.cases) {
            const LayoutKeysyms::Choice choice = keysyms.For(each.wanted, each.capsLock);
            // A mismatch does not end the loop, so one run lists every wrong row. The wanted
            // keysym is printed in hex, as keysyms are usually written.
            EXPECT_EQ(choice.send, each.send) << layouts.names << " " << std::hex << each.wanted
                                              << (each.capsLock ? " with Caps Lock" : "");
            EXPECT_EQ(choice.everyLayout, each.everyLayout)
                << layouts.names << " " << std::hex << each.wanted
                << (each.capsLock ? " with Caps Lock" : "");
        }
        xkb_keymap_unref(keymap);
    }
    xkb_context_unref(context);
}

// If a light that shows the layout were taken for Caps Lock, a wanted a would be sent as A
// whenever the second layout is active, and would arrive in the wrong case.
TEST(LayoutKeysymsTest, TrustsTheCapsLockLightOnlyWhereItShowsCapsLock) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    ASSERT_NE(context, nullptr);
    struct Keymap {
        const char* layouts;
        const char* options;
        bool shows;
    };
    // The second and third rows differ in grp_led:caps alone, so it is that option, not the second
    // layout or the key that switches layouts, that turns the answer to false.
    for (const Keymap& each :
         {Keymap{"us", "", true}, Keymap{"us,ru", "grp:alt_shift_toggle", true},
          // The light shows the layout instead.
          Keymap{"us,ru", "grp:alt_shift_toggle,grp_led:caps", false},
          // Caps Lock is another Ctrl, and there is no Lock to show.
          Keymap{"us", "ctrl:nocaps", true}}) {
        // Options are given as an empty string, not null, where a row wants none: null would let
        // in a default from the environment, which could move the light.
        const xkb_rule_names names = {nullptr, nullptr, each.layouts, nullptr, each.options};
        xkb_keymap* keymap =
            xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        ASSERT_NE(keymap, nullptr) << each.layouts << " " << each.options;
        EXPECT_EQ(LayoutKeysyms::Of(keymap).CapsLightShowsCapsLock(), each.shows)
            << each.layouts << " " << each.options;
        xkb_keymap_unref(keymap);
    }
    xkb_context_unref(context);
}

}  // namespace
