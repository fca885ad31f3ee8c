#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include <xkbcommon/xkbcommon.h>

// The keysyms of the keymap that replaces `keymap` (slot i on keycode
// KeycodeOfSlot(i)) so that `keys` can be typed from the start.
//
// A slot marked in `kept` keeps its keysym: a client may not have read the
// last key pressed on it yet, and reads it with whatever keymap it holds by
// then. So does a slot whose keysym `keys` needs before the free slots run
// out. The free slots, unused ones first, take the keysyms of `keys` that the
// keymap lacks, in order of first use, as many as there are free slots; the
// keymap grows up to kKeymapCapacity slots and never shrinks.
std::vector<xkb_keysym_t> NextKeymap(const std::vector<xkb_keysym_t>& keymap,
                                     const std::vector<bool>& kept, std::u32string_view keys);
