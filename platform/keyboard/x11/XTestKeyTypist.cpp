#include "platform/keyboard/x11/XTestKeyTypist.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/keyboard/KeyboardNotices.h"
#include "platform/keyboard/x11/KeycodeSlots.h"
#include "platform/keyboard/x11/XErrorTrap.h"
#include "platform/keyboard/x11/XReadBarrier.h"
#include "platform/keyboard/x11/XUserKeyboard.h"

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
// back: shorter than the hold, as the program must be gone within half a
// second of being asked to end.
constexpr auto kCloseWait = std::chrono::milliseconds(150);
// How long the focused program is given to say it has read the keys pressed
// so far, before it is taken for one that cannot tell.
constexpr auto kReadTimeout = std::chrono::milliseconds(5000);
// Time given to clients to see a changed map before its keys are pressed.
// The change is then announced once more: an Xlib client that was fetching
// the map when the first notice came forgets that notice.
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
    static constexpr int kGroups = KeycodeSlots::kGroups;
    static constexpr int kMaxLevels = KeycodeSlots::kMaxLevels;
    static_assert(kGroups == XkbNumKbdGroups);
    using Slot = KeycodeSlots::Slot;

    // A key of the layout that types a character without changing the map.
    struct LayoutKey {
        KeyCode keycode;
        int group;
        bool shifted;
    };

    KeyboardNotices* notices = nullptr;
    Display* display = nullptr;
    std::unique_ptr<XErrorTrap> trap;
    int xkbEventType = -1;
    // The server's keyboard map, as far as the spare keycodes are changed in it.
    XkbDescPtr xkb = nullptr;
    KeyCode shiftKeycode = 0;
    // The layout's ISO_Level3_Shift key and the key type that reads it with
    // Shift as four levels; without both, spare keycodes have two levels.
    KeyCode level3Keycode = 0;
    int fourLevelType = -1;
    XUserKeyboard user;
    // What typing holds now: the locked group and the modifier keys down.
    int lockedGroup = 0;
    bool shiftDown = false;
    bool level3Down = false;
    // The last key released, and when: the next press of the same key must
    // not carry the same server time (see FakeKey).
    KeyCode lastReleased = 0;
    // Characters on the layout's own keys, first and Shift level of every
    // group, the first group first; these take no spare keycode.
    std::unordered_map<char32_t, LayoutKey> layout;
    // Found afresh after every Idle and after a change of the map by anyone
    // else: the user may change the layout at any time.
    bool scanned = false;
    // False once the server refused a binding: only the layout's characters
    // are typed from then on.
    bool spareKeysUsable = true;
    bool failed = false;
    KeycodeSlots slots;
    // The keycodes of the last change of the map, announced again once it
    // has settled.
    std::vector<std::size_t> lastChange;
    bool mapNoticed = false;
    // Our writes whose notices have not come yet: first keycode and count.
    std::vector<std::pair<int, int>> ownWrites;
    // Whether the focused program answers pings, and the moment before which
    // it has read every key pressed.
    std::unique_ptr<XReadBarrier> barrier;
    std::optional<bool> focusAnswers;  // asked when first needed, each stretch of typing
    Clock::time_point readUpTo;

    int Levels() const {
        if (shiftKeycode == 0) {
            return 1;
        }
        return fourLevelType >= 0 ? 4 : 2;
    }

    void Post(KeyboardNotice notice) const {
        if (notices) {
            notices->Post(notice);
        }
    }

    // Sees whether the connection still works, and whether the server
    // refused a request since the last look.
    bool CheckConnection() {
        if (!failed && trap->Lost()) {
            failed = true;
            Post(KeyboardNotice::kTypingStopped);
        }
        return !failed;
    }

    void Scan() {
        scanned = true;
        slots.Clear();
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
                slots.AddKey(KeyCode(keycode));
            }
        }
        for (int group = 0; group < kGroups; ++group) {
            // Unshifted keys first, so that a character on both levels is
            // typed without Shift; the Shift level only with a Shift key.
            for (int level = 0; level < (shiftKeycode != 0 ? 2 : 1); ++level) {
                for (int keycode = xkb->min_key_code; keycode <= xkb->max_key_code; ++keycode) {
                    AddLayoutKey(KeyCode(keycode), group, level);
                }
            }
        }
    }

    // Takes the key's character at this group and level into the layout's
    // characters, when the level is the one reached with no modifier or
    // with Shift alone.
    void AddLayoutKey(KeyCode keycode, int group, int level) {
        if (group >= XkbKeyNumGroups(xkb, keycode) ||
            level >= XkbKeyGroupWidth(xkb, keycode, group)) {
            return;
        }
        const XkbKeyTypeRec& type = *XkbKeyKeyType(xkb, keycode, group);
        if (level == 1 && !ShiftReaches(type, 1)) {
            return;
        }
        const KeySym keysym = XkbKeySymEntry(xkb, keycode, level, group);
        if (keysym == XK_Return) {
            layout.try_emplace(kReturnKey, LayoutKey{keycode, group, level == 1});
            return;
        }
        // Keypad keys are left alone: a terminal may send them as escapes.
        if (IsKeypadKey(keysym)) {
            return;
        }
        const char32_t character = xkb_keysym_to_utf32(std::uint32_t(keysym));
        if (character >= 0x20 && character != 0x7F) {
            layout.try_emplace(character, LayoutKey{keycode, group, level == 1});
        }
    }

    static bool ShiftReaches(const XkbKeyTypeRec& type, int level) {
        for (int e = 0; e < type.map_count; ++e) {
            const XkbKTMapEntryRec& entry = type.map[e];
            if (entry.active && entry.mods.mask == ShiftMask) {
                return entry.level == level;
            }
        }
        return false;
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

    // Whether a notice of a changed map answers one of our own writes (the
    // same keys; the server may add the actions it derives from keysyms).
    bool IsOwnChange(const XkbMapNotifyEvent& change) {
        constexpr unsigned kOurs = XkbKeySymsMask | XkbKeyActionsMask | XkbKeyBehaviorsMask |
                                   XkbVirtualModMapMask | XkbExplicitComponentsMask;
        if ((change.changed & ~kOurs) != 0 || (change.changed & XkbKeySymsMask) == 0) {
            return false;
        }
        const auto write =
            std::find(ownWrites.begin(), ownWrites.end(),
                      std::pair(int(change.first_key_sym), int(change.num_key_syms)));
        if (write == ownWrites.end()) {
            return false;
        }
        ownWrites.erase(write);
        return true;
    }

    // Notes a notice of a change of the map that may be someone else's. The
    // server tells of every change once for the core keyboard and again for
    // each device under it, and tells of a new keyboard each time another
    // device takes over the core keyboard (XTest's, the user's): only the
    // core keyboard's notices count, and whether the map really changed is
    // found by reading it (MapIsOurs).
    void TakeEvent(XEvent& event) {
        if (event.type != xkbEventType) {
            return;  // the root window's children, a late answer to a ping
        }
        auto& xkbEvent = reinterpret_cast<XkbEvent&>(event);
        if (xkb && xkbEvent.any.device != int(xkb->device_spec)) {
            return;
        }
        if (xkbEvent.any.xkb_type == XkbNewKeyboardNotify ||
            (xkbEvent.any.xkb_type == XkbMapNotify && !IsOwnChange(xkbEvent.map))) {
            mapNoticed = true;
        }
    }

    // Whether the server's map is still the one we read, with our bindings:
    // the key types and every key's groups, types and keysyms.
    bool MapIsOurs() {
        if (!xkb) {
            return false;
        }
        XkbDescPtr now = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
        if (!now) {
            return false;
        }
        bool same = now->map->num_types == xkb->map->num_types &&
                    now->min_key_code == xkb->min_key_code &&
                    now->max_key_code == xkb->max_key_code;
        for (int t = 0; same && t < now->map->num_types; ++t) {
            const XkbKeyTypeRec& a = now->map->types[t];
            const XkbKeyTypeRec& b = xkb->map->types[t];
            same = a.num_levels == b.num_levels && a.mods.mask == b.mods.mask &&
                   a.map_count == b.map_count;
        }
        for (int k = now->min_key_code; same && k <= now->max_key_code; ++k) {
            const XkbSymMapRec& a = now->map->key_sym_map[k];
            const XkbSymMapRec& b = xkb->map->key_sym_map[k];
            same = a.group_info == b.group_info && a.width == b.width &&
                   std::equal(a.kt_index, a.kt_index + XkbNumKbdGroups, b.kt_index) &&
                   std::equal(XkbKeySymsPtr(now, k), XkbKeySymsPtr(now, k) + XkbKeyNumSyms(now, k),
                              XkbKeySymsPtr(xkb, k));
        }
        XkbFreeKeyboard(now, 0, True);
        return same;
    }

    void TakeMapNotices() {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            TakeEvent(event);
        }
        if (mapNoticed && scanned && !MapIsOurs()) {
            GiveBackAfterForeignChange();
            scanned = false;
        }
        mapNoticed = false;
    }

    // Waits until the focused program has read the keys pressed so far.
    // False when it did not say so in time: it is then treated as one that
    // cannot tell.
    bool WaitForRead(const std::atomic<bool>& cancel) {
        const bool read = barrier->Wait(
            kReadTimeout, cancel, [this](XEvent& event) { TakeEvent(event); }, readUpTo);
        if (!read && !cancel) {
            focusAnswers = false;
        }
        return read;
    }

    // Our bindings that the other change left in place are given back, so
    // that the next scan finds those keycodes spare again; a new layout has
    // usually replaced them already. One key a request, written from the
    // map as it is now: our copy of every other key is out of date.
    void GiveBackAfterForeignChange() {
        if (!xkb) {
            return;
        }
        XkbDescPtr fresh =
            XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask | XkbKeyActionsMask, XkbUseCoreKbd);
        if (!fresh) {
            return;
        }
        for (const KeycodeSlots::Key& key : slots.Keys()) {
            const KeyCode keycode = key.keycode;
            const int count = XkbKeyNumSyms(fresh, keycode);
            if (count == 0 || count != XkbKeyNumSyms(xkb, keycode) ||
                !std::equal(XkbKeySymsPtr(fresh, keycode), XkbKeySymsPtr(fresh, keycode) + count,
                            XkbKeySymsPtr(xkb, keycode))) {
                continue;
            }
            int types[kGroups] = {};
            XkbMapChangesRec ignored{};
            if (XkbChangeTypesOfKey(fresh, keycode, 0, XkbAllGroupsMask, types, &ignored) !=
                Success) {
                continue;
            }
            XkbMapChangesRec changes{};
            changes.changed = XkbKeySymsMask;
            changes.first_key_sym = keycode;
            changes.num_key_syms = 1;
            XkbChangeMap(display, fresh, &changes);
            ownWrites.emplace_back(keycode, 1);
        }
        XSync(display, False);
        XkbFreeKeyboard(fresh, 0, True);
    }

    // Locks the group, unless it is locked already. The user's group is
    // locked again when typing stops (XUserKeyboard::PutBack).
    void LockGroup(int group) {
        if (group != lockedGroup) {
            XkbLockGroup(display, XkbUseCoreKbd, unsigned(group));
            lockedGroup = group;
        }
    }

    // The layout's key for `key`, or null when it takes a spare keycode.
    const LayoutKey* OnLayout(char32_t key) const {
        const auto it = layout.find(key);
        return it == layout.end() ? nullptr : &it->second;
    }

    // Writes the spare keycodes at these indexes into the server's map, with
    // as many groups as their last bound slot needs (none: no symbols), in
    // one request over the range of all spare keycodes, so that a client
    // gets one notice for the whole change and every notice names every
    // spare keycode. Xlib fetches a changed map only for the keys its
    // pending notices name, and forgets a notice that comes while it
    // fetches: one naming fewer keys than the later change it forgot would
    // leave that change's keys unbound for the client. The keys between
    // are written from our copy of the map: a change by anyone else is
    // looked for just before (TakeMapNotices).
    void WriteKeys(const std::vector<std::size_t>& changed) {
        if (changed.empty()) {
            return;
        }
        for (std::size_t i : changed) {
            WriteKey(slots.Keys()[i]);
        }
        XkbMapChangesRec changes{};
        changes.changed = XkbKeySymsMask;
        changes.first_key_sym = slots.Keys().front().keycode;
        changes.num_key_syms =
            std::uint8_t(slots.Keys().back().keycode - slots.Keys().front().keycode + 1);
        XkbChangeMap(display, xkb, &changes);
        ownWrites.emplace_back(int(changes.first_key_sym), int(changes.num_key_syms));
    }

    // Writes one spare keycode into the local copy of the map.
    void WriteKey(const KeycodeSlots::Key& key) {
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
        const std::vector<std::size_t> changed = slots.GiveBack(age, Clock::now());
        if (!changed.empty()) {
            WriteKeys(changed);
            XSync(display, False);
        }
        if (slots.Empty()) {
            scanned = false;
        }
    }

    static KeySym KeysymOf(char32_t key) { return key == kReturnKey ? XK_Return : KeysymFor(key); }

    bool NeedsSpare(char32_t key) const { return !OnLayout(key); }

    // When a stretch of keys cannot begin yet.
    struct Retry {
        enum Kind {
            kNow,
            kAt,         // once the hold time of a binding is over
            kAfterRead,  // once the focused program has read the keys pressed so far
            kNever,      // no spare keycode will ever take the first key
        } kind = kNow;
        Clock::time_point at;
    };

    // Whether the focused program answers pings; asked only when a binding
    // is to be reused, as it costs round trips to the server.
    bool FocusAnswers() {
        if (!focusAnswers) {
            focusAnswers = barrier->FocusAnswers();
        }
        return *focusAnswers;
    }

    // Whether a bound slot may be bound anew: the focused program has read
    // its last press, or, for a program that cannot tell, the hold time has
    // passed since.
    bool Rebindable(Slot slot, Clock::time_point now) {
        const Clock::time_point lastPress = slots.LastPressAt(slot);
        return lastPress <= readUpTo || (!FocusAnswers() && lastPress + kHold <= now);
    }

    // Plans the longest stretch of keys from `first` whose keysyms can all be
    // bound now, binds what it lacks with one change of the map, and returns
    // where the stretch ends. mapChanged tells whether the map was changed.
    // When no binding is free yet, the stretch is empty and retry tells
    // when one will be.
    std::size_t BindStretch(std::u32string_view keys_, std::size_t first, bool& mapChanged,
                            Retry& retry) {
        mapChanged = false;
        retry = {};
        // The distinct keysyms from `first` on, as far as the pool holds them.
        const std::size_t capacity =
            spareKeysUsable ? slots.Keys().size() * kGroups * std::size_t(Levels()) : 0;
        std::vector<KeycodeSlots::Keysym> distinct;
        std::size_t end = first;
        for (; end < keys_.size(); ++end) {
            if (!NeedsSpare(keys_[end])) {
                continue;
            }
            const auto keysym = KeycodeSlots::Keysym(KeysymOf(keys_[end]));
            if (std::find(distinct.begin(), distinct.end(), keysym) != distinct.end()) {
                continue;
            }
            if (distinct.size() == capacity) {
                break;
            }
            distinct.push_back(keysym);
        }
        std::vector<KeycodeSlots::Keysym> missing;
        for (KeycodeSlots::Keysym keysym : distinct) {
            if (!slots.IsBound(keysym)) {
                missing.push_back(keysym);
            }
        }
        if (missing.empty()) {
            if (end == first && capacity == 0) {
                retry.kind = Retry::kNever;
            }
            return end;
        }
        // Free: unbound, or bound to none of these and rebindable.
        const auto now = Clock::now();
        const KeycodeSlots::Free free =
            slots.FreeSlots(Levels(), distinct, [&](Slot slot) { return Rebindable(slot, now); });
        Clock::time_point nextFree = Clock::time_point::max();
        if (free.earliestBusy) {
            nextFree = FocusAnswers() ? now : *free.earliestBusy + kHold;
        }
        if (missing.size() > free.slots.size()) {
            // The stretch ends before the first key whose keysym finds no slot.
            const KeycodeSlots::Keysym unplaced = missing[free.slots.size()];
            end = first;
            while (end < keys_.size() &&
                   (!NeedsSpare(keys_[end]) || KeysymOf(keys_[end]) != unplaced)) {
                ++end;
            }
            missing.resize(free.slots.size());
            if (end == first) {
                if (nextFree == Clock::time_point::max()) {
                    retry.kind = Retry::kNever;
                } else {
                    retry = {FocusAnswers() ? Retry::kAfterRead : Retry::kAt, nextFree};
                }
                return end;
            }
        }
        const std::vector<std::size_t> changed =
            slots.Bind(missing, std::span(free.slots).first(missing.size()));
        if (!changed.empty()) {
            // Only an error that answers this write counts as a refusal: an
            // earlier one may answer a question about a window that has gone.
            XSync(display, False);
            trap->TakeError();
            WriteKeys(changed);
            XSync(display, False);
            if (trap->TakeError()) {
                RefuseSpareKeys();
                return first;
            }
            mapChanged = true;
            lastChange = changed;
        }
        return end;
    }

    // The server refused a binding (XWayland does under some compositors):
    // the spare keycodes are left as the server has them, and only the
    // layout's characters are typed from then on.
    void RefuseSpareKeys() {
        spareKeysUsable = false;
        slots.Unbind();
        Post(KeyboardNotice::kLayoutCharactersOnly);
    }

    void AnnounceAgain() {
        WriteKeys(lastChange);
        lastChange.clear();
        XFlush(display);
    }

    // A press or release of one key. A release and the next press of the
    // same key are never given the same server time: some programs take
    // that for the keyboard's own repeat and drop both, so a doubled letter
    // would come out single. The server holds the press back a millisecond.
    void FakeKey(KeyCode keycode, bool down) {
        const unsigned long delay = down && keycode == lastReleased ? 1 : 0;
        XTestFakeKeyEvent(display, keycode, down ? True : False, delay);
        lastReleased = down ? 0 : keycode;
    }

    void SetModifiers(bool shift, bool level3) {
        if (level3Down != level3) {
            FakeKey(level3Keycode, level3);
            level3Down = level3;
        }
        if (shiftDown != shift) {
            FakeKey(shiftKeycode, shift);
            shiftDown = shift;
        }
    }

    // Levels count from 0: 1 and 3 are shifted, 2 and 3 need level three.
    // Shift and level three stay down from one key to the next that needs
    // them too.
    void Press(KeyCode keycode, int group, int level) {
        LockGroup(group);
        SetModifiers((level & 1) != 0, (level & 2) != 0);
        FakeKey(keycode, true);
        FakeKey(keycode, false);
        // Sent at once: once typing is cancelled, nothing more goes out.
        XFlush(display);
    }

    // Before a stretch of typing: the user's modifiers and locks are set
    // aside and the first group locked.
    void BeginTyping() {
        user.SetAside(display);
        lockedGroup = 0;
    }

    void EndTyping() {
        SetModifiers(false, false);
        user.PutBack(display);
        XFlush(display);
    }
};

XTestKeyTypist::XTestKeyTypist(KeyboardNotices* notices) : m_state(std::make_unique<State>()) {
    m_state->notices = notices;
}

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
    s.trap = std::make_unique<XErrorTrap>(s.display);
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    int xkbOpcode = 0;
    int xkbEventBase = 0;
    int xkbMajor = XkbMajorVersion;
    int xkbMinor = XkbMinorVersion;
    if (!XTestQueryExtension(s.display, &eventBase, &errorBase, &major, &minor) ||
        !XkbQueryExtension(s.display, &xkbOpcode, &xkbEventBase, &errorBase, &xkbMajor,
                           &xkbMinor)) {
        s.trap.reset();
        XCloseDisplay(s.display);
        s.display = nullptr;
        return false;
    }
    s.xkbEventType = xkbEventBase;
    s.barrier = std::make_unique<XReadBarrier>(s.display);
    s.readUpTo = {};
    constexpr unsigned kNotices = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
    XkbSelectEvents(s.display, XkbUseCoreKbd, kNotices, kNotices);
    s.scanned = false;
    s.spareKeysUsable = true;
    s.failed = false;
    return true;
}

std::size_t XTestKeyTypist::Type(std::u32string_view keys, const std::atomic<bool>& cancel) {
    State& s = *m_state;
    if (!s.display || !s.CheckConnection()) {
        return 0;
    }
    s.focusAnswers.reset();
    s.BeginTyping();
    const std::size_t typed = TypeKeys(keys, cancel);
    s.EndTyping();
    s.CheckConnection();
    return typed;
}

std::size_t XTestKeyTypist::TypeKeys(std::u32string_view keys, const std::atomic<bool>& cancel) {
    State& s = *m_state;
    std::size_t typed = 0;
    while (typed < keys.size() && !cancel && s.CheckConnection()) {
        s.TakeMapNotices();
        if (!s.scanned) {
            s.Scan();
        }
        bool mapChanged = false;
        State::Retry retry;
        const std::size_t end = s.BindStretch(keys, typed, mapChanged, retry);
        if (end == typed) {
            switch (retry.kind) {
                case State::Retry::kNever:
                    // No spare keycode will ever take this character: it is
                    // left out, and the rest is typed.
                    s.Post(KeyboardNotice::kLayoutCharactersOnly);
                    ++typed;
                    break;
                case State::Retry::kAfterRead:
                    s.WaitForRead(cancel);
                    break;
                case State::Retry::kAt:
                    SleepUntil(retry.at, &cancel);
                    break;
                case State::Retry::kNow:
                    break;
            }
            continue;
        }
        if (mapChanged) {
            if (!SleepUntil(Clock::now() + kSettle, &cancel)) {
                break;
            }
            s.AnnounceAgain();
        }
        for (; typed < end && !cancel; ++typed) {
            const char32_t key = keys[typed];
            if (const State::LayoutKey* onLayout = s.OnLayout(key)) {
                s.Press(onLayout->keycode, onLayout->group, onLayout->shifted ? 1 : 0);
                continue;
            }
            const auto slot = s.slots.Find(KeycodeSlots::Keysym(State::KeysymOf(key)));
            if (!slot) {
                continue;  // the bindings were refused meanwhile
            }
            s.Press(s.slots.Keys()[slot->key].keycode, slot->group, slot->level);
            s.slots.Pressed(*slot, Clock::now());
        }
    }
    return typed;
}

void XTestKeyTypist::Idle() {
    State& s = *m_state;
    if (s.display && s.CheckConnection()) {
        s.TakeMapNotices();
        if (s.scanned) {
            s.Restore(kHold);
        }
    }
}

void XTestKeyTypist::Close() {
    State& s = *m_state;
    if (!s.display) {
        return;
    }
    if (!s.slots.Empty() && s.CheckConnection()) {
        SleepUntil(s.slots.LatestPress() + kCloseWait, nullptr);
        s.TakeMapNotices();
        if (s.scanned) {
            s.Restore(Clock::duration::zero());
        }
    }
    if (s.xkb) {
        XkbFreeKeyboard(s.xkb, 0, True);
        s.xkb = nullptr;
    }
    s.barrier.reset();
    XCloseDisplay(s.display);
    s.trap.reset();
    s.display = nullptr;
    s.slots.Clear();
    s.ownWrites.clear();
    s.scanned = false;
}

bool XTestKeyTypist::Failed() const {
    return m_state->failed;
}
