#include "platform/keyboard/XTestKeyTypist.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How long a binding is kept after its last press, so that a client that
// is behind still reads that press with the binding it was made with. An
// Xlib client on a machine whose two cores were kept busy lost characters
// with 10 ms and none with 30 ms or more, but with builds running
// characters were lost with 100 ms, and a client a millisecond a key behind
// loses them without a hold: the margin is wide.
constexpr auto kHold = std::chrono::milliseconds(1000);
// How long Close waits after the last press before it gives the keycodes
// back: shorter than the hold, as the program must end promptly.
constexpr auto kCloseWait = std::chrono::milliseconds(400);
// Time given to clients to see a changed map before its keys are pressed.
constexpr auto kSettle = std::chrono::milliseconds(10);

// The keysym that types a code point: Latin-1 characters have their own,
// everything else is in the Unicode keysym range.
KeySym KeysymFor(char32_t codePoint) {
    if ((codePoint >= 0x20 && codePoint <= 0x7E) || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
        return codePoint;
    }
    return 0x01000000 + codePoint;
}

// Sleeps until `until`, waking early once cancel is set. Returns false then.
bool SleepUntil(Clock::time_point until, const std::atomic<bool>* cancel) {
    constexpr auto kSlice = std::chrono::milliseconds(5);
    while (Clock::now() < until) {
        if (cancel && *cancel) {
            return false;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(kSlice, until - Clock::now()));
    }
    return !(cancel && *cancel);
}

}  // namespace

struct XTestKeyTypist::State {
    // Each spare keycode carries XKB's four groups of up to four levels,
    // typed with the group locked to theirs, Shift held for the second and
    // fourth level and the layout's ISO_Level3_Shift for the third and fourth.
    static constexpr int kGroups = XkbNumKbdGroups;
    static constexpr int kMaxLevels = 4;
    // A spare keycode: the keysym bound to each of its slots (NoSymbol: none)
    // and the time of each slot's last press.
    struct SpareKey {
        KeyCode keycode;
        KeySym keysyms[kGroups][kMaxLevels] = {};
        Clock::time_point lastPress[kGroups][kMaxLevels] = {};
    };
    // One level of one group of one spare keycode.
    struct Slot {
        std::size_t key;
        int group;
        int level;
    };

    // A key of the layout that types a keysym without changing the map.
    struct LayoutKey {
        KeyCode keycode;
        bool shifted;
    };

    Display* display = nullptr;
    // The server's keyboard map, as far as the spare keycodes are changed in it.
    XkbDescPtr xkb = nullptr;
    KeyCode shiftKeycode = 0;
    // The layout's ISO_Level3_Shift key and the key type that reads it with
    // Shift as four levels; without both, spare keycodes have two levels.
    KeyCode level3Keycode = 0;
    int fourLevelType = -1;
    // The group the user had locked when typing began, given back when it
    // ends, and the group locked now.
    int userGroup = 0;
    int lockedGroup = 0;
    // Return and the printable ASCII characters on the layout's own keys, in
    // its first group; these take no spare keycode.
    std::unordered_map<KeySym, LayoutKey> layout;
    // Whether the layout's ASCII keys type what the map says: not when
    // another group is active or Caps Lock is on.
    bool layoutAsciiUsable = false;
    // Found afresh after every Idle: the user may change the layout between
    // two stretches of typing.
    bool scanned = false;
    std::vector<SpareKey> keys;
    std::unordered_map<KeySym, Slot> bound;

    int Levels() const {
        if (shiftKeycode == 0) {
            return 1;
        }
        return fourLevelType >= 0 ? 4 : 2;
    }

    KeySym& KeysymAt(Slot slot) { return keys[slot.key].keysyms[slot.group][slot.level]; }
    Clock::time_point& LastPressAt(Slot slot) {
        return keys[slot.key].lastPress[slot.group][slot.level];
    }

    void Scan() {
        scanned = true;
        keys.clear();
        bound.clear();
        if (xkb) {
            XkbFreeKeyboard(xkb, 0, True);
        }
        // With the keys' actions: changing a key's types consults them.
        xkb =
            XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask | XkbKeyActionsMask, XkbUseCoreKbd);
        if (!xkb) {
            return;
        }
        shiftKeycode = XKeysymToKeycode(display, XK_Shift_L);
        FindLevelThree();
        layout.clear();
        for (int keycode = xkb->min_key_code; keycode <= xkb->max_key_code; ++keycode) {
            const KeySym* own = XkbKeySymsPtr(xkb, keycode);
            if (std::all_of(own, own + XkbKeyNumSyms(xkb, keycode),
                            [](KeySym k) { return k == NoSymbol; })) {
                keys.push_back({KeyCode(keycode)});
            }
        }
        // Unshifted keys first, so that a keysym on both levels is typed
        // without Shift.
        for (int level = 0; level < std::min(Levels(), 2); ++level) {
            for (int keycode = xkb->min_key_code; keycode <= xkb->max_key_code; ++keycode) {
                if (XkbKeyNumGroups(xkb, keycode) == 0 ||
                    level >= XkbKeyGroupWidth(xkb, keycode, XkbGroup1Index)) {
                    continue;
                }
                const KeySym keysym = XkbKeySymEntry(xkb, keycode, level, XkbGroup1Index);
                if (keysym == XK_Return || (keysym >= 0x20 && keysym <= 0x7E)) {
                    layout.try_emplace(keysym, LayoutKey{KeyCode(keycode), level == 1});
                }
            }
        }
    }

    // Finds the ISO_Level3_Shift key, the real modifier it sets, and a key
    // type whose levels are none, Shift, that modifier, and both.
    void FindLevelThree() {
        level3Keycode = XKeysymToKeycode(display, XK_ISO_Level3_Shift);
        fourLevelType = -1;
        unsigned level3Mask = 0;
        if (XModifierKeymap* modifiers = XGetModifierMapping(display)) {
            for (int mod = 0; mod < 8; ++mod) {
                for (int i = 0; i < modifiers->max_keypermod; ++i) {
                    const KeyCode keycode =
                        modifiers->modifiermap[mod * modifiers->max_keypermod + i];
                    if (level3Keycode != 0 && keycode == level3Keycode) {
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
                fourLevelType = index;
                return;
            }
        }
    }

    void CheckLayoutState() {
        XkbStateRec state{};
        const bool read = XkbGetState(display, XkbUseCoreKbd, &state) == Success;
        layoutAsciiUsable = read && state.group == 0 && (state.locked_mods & LockMask) == 0;
        userGroup = read ? state.locked_group : 0;
        lockedGroup = userGroup;
    }

    void LockGroup(int group) {
        if (group != lockedGroup) {
            XkbLockGroup(display, XkbUseCoreKbd, unsigned(group));
            lockedGroup = group;
        }
    }

    // The layout's key for `key`, or null when it takes a spare keycode.
    // Return is Return in every group.
    const LayoutKey* OnLayout(char32_t key) const {
        if (key != kReturnKey && !layoutAsciiUsable) {
            return nullptr;
        }
        const auto it = layout.find(KeysymOf(key));
        return it == layout.end() ? nullptr : &it->second;
    }

    // Writes the spare keycodes at these indexes into the server's map, with
    // as many groups as their last bound slot needs (none: no symbols), in
    // one request for each run of consecutive keycodes.
    void WriteKeys(std::vector<std::size_t> changed) {
        std::sort(changed.begin(), changed.end());
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
        std::size_t runStart = 0;
        for (std::size_t i = 0; i < changed.size(); ++i) {
            WriteKey(keys[changed[i]]);
            const bool runGoesOn = i + 1 < changed.size() &&
                                   keys[changed[i + 1]].keycode == keys[changed[i]].keycode + 1;
            if (runGoesOn) {
                continue;
            }
            XkbMapChangesRec changes{};
            changes.changed = XkbKeySymsMask;
            changes.first_key_sym = keys[changed[runStart]].keycode;
            changes.num_key_syms = std::uint8_t(i - runStart + 1);
            XkbChangeMap(display, xkb, &changes);
            runStart = i + 1;
        }
    }

    // Writes one spare keycode into the local copy of the map.
    void WriteKey(const SpareKey& key) {
        int groups = 0;
        for (int group = 0; group < kGroups; ++group) {
            if (std::any_of(std::begin(key.keysyms[group]), std::end(key.keysyms[group]),
                            [](KeySym k) { return k != NoSymbol; })) {
                groups = group + 1;
            }
        }
        const int type = Levels() == 4 ? fourLevelType : XkbTwoLevelIndex;
        int types[kGroups] = {type, type, type, type};
        XkbMapChangesRec ignored{};
        if (XkbChangeTypesOfKey(xkb, key.keycode, groups, XkbAllGroupsMask, types, &ignored) !=
            Success) {
            return;
        }
        KeySym* syms = XkbKeySymsPtr(xkb, key.keycode);
        const int width = XkbKeyGroupsWidth(xkb, key.keycode);
        for (int group = 0; group < groups; ++group) {
            for (int level = 0; level < std::min(width, kMaxLevels); ++level) {
                syms[group * width + level] = key.keysyms[group][level];
            }
        }
    }

    // Gives back the bindings whose last press is older than `age`; all of
    // them when `age` is zero.
    void Restore(Clock::duration age) {
        const auto now = Clock::now();
        std::vector<std::size_t> changed;
        for (std::size_t key = 0; key < keys.size(); ++key) {
            for (int group = 0; group < kGroups; ++group) {
                for (int level = 0; level < kMaxLevels; ++level) {
                    const Slot slot{key, group, level};
                    if (KeysymAt(slot) != NoSymbol &&
                        (age == Clock::duration::zero() || LastPressAt(slot) + age <= now)) {
                        bound.erase(KeysymAt(slot));
                        KeysymAt(slot) = NoSymbol;
                        changed.push_back(key);
                    }
                }
            }
        }
        if (!changed.empty()) {
            WriteKeys(changed);
            XSync(display, False);
        }
        if (bound.empty()) {
            scanned = false;
        }
    }

    Clock::time_point LatestPress() const {
        Clock::time_point latest{};
        for (const SpareKey& key : keys) {
            for (const auto& group : key.lastPress) {
                latest = std::max(latest, *std::max_element(std::begin(group), std::end(group)));
            }
        }
        return latest;
    }

    static KeySym KeysymOf(char32_t key) { return key == kReturnKey ? XK_Return : KeysymFor(key); }

    // Plans the longest stretch of keys from `first` whose keysyms can all be
    // bound now, binds what it lacks with one change of the map, and returns
    // where the stretch ends. mapChanged tells whether the map was changed.
    // When no binding is free yet, the stretch is empty and retryAt is when
    // one will be, or zero when none ever will (no spare keycode at all).
    std::size_t BindStretch(std::u32string_view keys_, std::size_t first, bool& mapChanged,
                            Clock::time_point& retryAt) {
        mapChanged = false;
        retryAt = {};
        // The distinct keysyms from `first` on, as far as the pool holds them.
        const std::size_t slots = keys.size() * kGroups * std::size_t(Levels());
        std::vector<KeySym> distinct;
        std::size_t end = first;
        for (; end < keys_.size(); ++end) {
            if (OnLayout(keys_[end])) {
                continue;
            }
            const KeySym keysym = KeysymOf(keys_[end]);
            if (std::find(distinct.begin(), distinct.end(), keysym) != distinct.end()) {
                continue;
            }
            if (distinct.size() == slots) {
                break;
            }
            distinct.push_back(keysym);
        }
        std::vector<KeySym> missing;
        for (KeySym keysym : distinct) {
            if (!bound.contains(keysym)) {
                missing.push_back(keysym);
            }
        }
        if (missing.empty()) {
            return end;
        }
        // Free: unbound, or bound to none of these and not pressed for the
        // hold time. Unbound first, then least recently pressed first; the
        // first group first, so that a few characters need no other group.
        const auto now = Clock::now();
        std::vector<Slot> free;
        Clock::time_point nextFree = Clock::time_point::max();
        for (int group = 0; group < kGroups; ++group) {
            for (int level = 0; level < Levels(); ++level) {
                for (std::size_t key = 0; key < keys.size(); ++key) {
                    const Slot slot{key, group, level};
                    const KeySym current = KeysymAt(slot);
                    if (current != NoSymbol &&
                        std::find(distinct.begin(), distinct.end(), current) != distinct.end()) {
                        continue;
                    }
                    if (current == NoSymbol || LastPressAt(slot) + kHold <= now) {
                        free.push_back(slot);
                    } else {
                        nextFree = std::min(nextFree, LastPressAt(slot) + kHold);
                    }
                }
            }
        }
        std::stable_sort(free.begin(), free.end(), [this](Slot a, Slot b) {
            return std::pair(KeysymAt(a) != NoSymbol, LastPressAt(a)) <
                   std::pair(KeysymAt(b) != NoSymbol, LastPressAt(b));
        });
        if (missing.size() > free.size()) {
            // The stretch ends before the first key whose keysym finds no slot.
            const KeySym unplaced = missing[free.size()];
            end = first;
            while (end < keys_.size() &&
                   (OnLayout(keys_[end]) || KeysymOf(keys_[end]) != unplaced)) {
                ++end;
            }
            missing.resize(free.size());
            if (end == first) {
                retryAt = nextFree == Clock::time_point::max() ? Clock::time_point{} : nextFree;
                return end;
            }
        }
        std::vector<std::size_t> changed;
        for (std::size_t i = 0; i < missing.size(); ++i) {
            const Slot slot = free[i];
            KeySym& current = KeysymAt(slot);
            if (current != NoSymbol) {
                bound.erase(current);
            }
            current = missing[i];
            bound[current] = slot;
            changed.push_back(slot.key);
        }
        if (!changed.empty()) {
            WriteKeys(changed);
            XSync(display, False);
            mapChanged = true;
        }
        return end;
    }

    // Levels count from 0: 1 and 3 are shifted, 2 and 3 need level three.
    void Press(KeyCode keycode, int group, int level) {
        LockGroup(group);
        const bool shifted = (level & 1) != 0;
        const bool levelThree = (level & 2) != 0;
        if (levelThree) {
            XTestFakeKeyEvent(display, level3Keycode, True, CurrentTime);
        }
        if (shifted) {
            XTestFakeKeyEvent(display, shiftKeycode, True, CurrentTime);
        }
        XTestFakeKeyEvent(display, keycode, True, CurrentTime);
        XTestFakeKeyEvent(display, keycode, False, CurrentTime);
        if (shifted) {
            XTestFakeKeyEvent(display, shiftKeycode, False, CurrentTime);
        }
        if (levelThree) {
            XTestFakeKeyEvent(display, level3Keycode, False, CurrentTime);
        }
        // Sent at once: once typing is cancelled, nothing more goes out.
        XFlush(display);
    }
};

XTestKeyTypist::XTestKeyTypist() : m_state(std::make_unique<State>()) {}

XTestKeyTypist::~XTestKeyTypist() {
    Close();
}

bool XTestKeyTypist::Open() {
    State& s = *m_state;
    if (s.display) {
        return true;
    }
    s.display = XOpenDisplay(nullptr);
    if (!s.display) {
        return false;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    int xkbOpcode = 0;
    int xkbMajor = XkbMajorVersion;
    int xkbMinor = XkbMinorVersion;
    if (!XTestQueryExtension(s.display, &eventBase, &errorBase, &major, &minor) ||
        !XkbQueryExtension(s.display, &xkbOpcode, &eventBase, &errorBase, &xkbMajor, &xkbMinor)) {
        XCloseDisplay(s.display);
        s.display = nullptr;
        return false;
    }
    s.scanned = false;
    return true;
}

std::size_t XTestKeyTypist::Type(std::u32string_view keys, const std::atomic<bool>& cancel) {
    State& s = *m_state;
    if (!s.display) {
        return 0;
    }
    if (!s.scanned) {
        s.Scan();
    }
    s.CheckLayoutState();
    std::size_t typed = TypeKeys(keys, cancel);
    s.LockGroup(s.userGroup);
    XFlush(s.display);
    return typed;
}

std::size_t XTestKeyTypist::TypeKeys(std::u32string_view keys, const std::atomic<bool>& cancel) {
    State& s = *m_state;
    std::size_t typed = 0;
    while (typed < keys.size() && !cancel) {
        bool mapChanged = false;
        Clock::time_point retryAt;
        const std::size_t end = s.BindStretch(keys, typed, mapChanged, retryAt);
        if (end == typed) {
            if (retryAt == Clock::time_point{}) {
                break;  // no spare keycode at all: nothing but Return and ASCII can be typed
            }
            SleepUntil(retryAt, &cancel);
            continue;
        }
        if (mapChanged && !SleepUntil(Clock::now() + kSettle, &cancel)) {
            break;
        }
        for (; typed < end && !cancel; ++typed) {
            const char32_t key = keys[typed];
            if (const State::LayoutKey* onLayout = s.OnLayout(key)) {
                s.Press(onLayout->keycode, s.userGroup, onLayout->shifted ? 1 : 0);
                continue;
            }
            const State::Slot slot = s.bound.at(State::KeysymOf(key));
            s.Press(s.keys[slot.key].keycode, slot.group, slot.level);
            s.LastPressAt(slot) = Clock::now();
        }
    }
    return typed;
}

void XTestKeyTypist::Idle() {
    State& s = *m_state;
    if (s.display) {
        s.Restore(kHold);
    }
}

void XTestKeyTypist::Close() {
    State& s = *m_state;
    if (!s.display) {
        return;
    }
    if (!s.bound.empty()) {
        SleepUntil(s.LatestPress() + kCloseWait, nullptr);
        s.Restore(Clock::duration::zero());
    }
    if (s.xkb) {
        XkbFreeKeyboard(s.xkb, 0, True);
        s.xkb = nullptr;
    }
    XCloseDisplay(s.display);
    s.display = nullptr;
    s.keys.clear();
    s.bound.clear();
    s.scanned = false;
}
