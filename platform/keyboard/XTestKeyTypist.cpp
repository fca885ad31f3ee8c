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
// characters were lost with 100 ms: the margin is wide.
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
    // A spare keycode: its two levels, each with the keysym bound to it
    // (NoSymbol: none) and the time of its last press.
    struct SpareKey {
        KeyCode keycode;
        KeySym keysyms[2] = {NoSymbol, NoSymbol};
        Clock::time_point lastPress[2] = {};
    };
    // One level of one spare keycode.
    struct Slot {
        std::size_t key;
        int level;
    };

    // A key of the layout that types a keysym without changing the map.
    struct LayoutKey {
        KeyCode keycode;
        bool shifted;
    };

    Display* display = nullptr;
    KeyCode shiftKeycode = 0;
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

    // The second level needs Shift.
    int Levels() const { return shiftKeycode != 0 ? 2 : 1; }

    KeySym& KeysymAt(Slot slot) { return keys[slot.key].keysyms[slot.level]; }
    Clock::time_point& LastPressAt(Slot slot) { return keys[slot.key].lastPress[slot.level]; }

    void Scan() {
        scanned = true;
        keys.clear();
        bound.clear();
        int first = 0;
        int last = 0;
        XDisplayKeycodes(display, &first, &last);
        shiftKeycode = XKeysymToKeycode(display, XK_Shift_L);
        layout.clear();
        int perKeycode = 0;
        KeySym* map = XGetKeyboardMapping(display, KeyCode(first), last - first + 1, &perKeycode);
        if (!map) {
            return;
        }
        for (int keycode = first; keycode <= last; ++keycode) {
            const KeySym* own = map + (keycode - first) * perKeycode;
            if (std::all_of(own, own + perKeycode, [](KeySym k) { return k == NoSymbol; })) {
                keys.push_back({KeyCode(keycode)});
            }
        }
        // Unshifted keys first, so that a keysym on both levels is typed
        // without Shift.
        for (int level = 0; level < std::min(perKeycode, Levels()); ++level) {
            for (int keycode = first; keycode <= last; ++keycode) {
                const KeySym keysym = map[(keycode - first) * perKeycode + level];
                if (keysym == XK_Return || (keysym >= 0x20 && keysym <= 0x7E)) {
                    layout.try_emplace(keysym, LayoutKey{KeyCode(keycode), level == 1});
                }
            }
        }
        XFree(map);
    }

    void CheckLayoutState() {
        XkbStateRec state{};
        layoutAsciiUsable = XkbGetState(display, XkbUseCoreKbd, &state) == Success &&
                            state.group == 0 && (state.locked_mods & LockMask) == 0;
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

    // Writes a spare keycode's two levels. A level left free repeats the
    // other's keysym: a lone letter would read as lower case.
    void WriteKey(const SpareKey& key) {
        KeySym pair[2] = {key.keysyms[0], key.keysyms[1]};
        if (pair[1] == NoSymbol) {
            pair[1] = pair[0];
        }
        XChangeKeyboardMapping(display, key.keycode, 2, pair, 1);
    }

    // Gives back the bindings whose last press is older than `age`; all of
    // them when `age` is zero.
    void Restore(Clock::duration age) {
        const auto now = Clock::now();
        bool changed = false;
        for (SpareKey& key : keys) {
            bool keyChanged = false;
            for (int level = 0; level < 2; ++level) {
                if (key.keysyms[level] != NoSymbol &&
                    (age == Clock::duration::zero() || key.lastPress[level] + age <= now)) {
                    bound.erase(key.keysyms[level]);
                    key.keysyms[level] = NoSymbol;
                    keyChanged = true;
                }
            }
            if (keyChanged) {
                WriteKey(key);
                changed = true;
            }
        }
        if (changed) {
            XSync(display, False);
        }
        if (bound.empty()) {
            scanned = false;
        }
    }

    Clock::time_point LatestPress() const {
        Clock::time_point latest{};
        for (const SpareKey& key : keys) {
            latest = std::max({latest, key.lastPress[0], key.lastPress[1]});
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
        const std::size_t slots = keys.size() * std::size_t(Levels());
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
        // hold time. Unbound first, then least recently pressed first.
        const auto now = Clock::now();
        std::vector<Slot> free;
        Clock::time_point nextFree = Clock::time_point::max();
        for (std::size_t key = 0; key < keys.size(); ++key) {
            for (int level = 0; level < Levels(); ++level) {
                const Slot slot{key, level};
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
            if (std::find(changed.begin(), changed.end(), slot.key) == changed.end()) {
                changed.push_back(slot.key);
            }
        }
        for (std::size_t key : changed) {
            WriteKey(keys[key]);
        }
        if (!changed.empty()) {
            XSync(display, False);
            mapChanged = true;
        }
        return end;
    }

    void Press(KeyCode keycode, bool shifted) {
        if (shifted) {
            XTestFakeKeyEvent(display, shiftKeycode, True, CurrentTime);
        }
        XTestFakeKeyEvent(display, keycode, True, CurrentTime);
        XTestFakeKeyEvent(display, keycode, False, CurrentTime);
        if (shifted) {
            XTestFakeKeyEvent(display, shiftKeycode, False, CurrentTime);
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
    if (!XTestQueryExtension(s.display, &eventBase, &errorBase, &major, &minor)) {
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
                s.Press(onLayout->keycode, onLayout->shifted);
                continue;
            }
            const State::Slot slot = s.bound.at(State::KeysymOf(key));
            s.Press(s.keys[slot.key].keycode, slot.level == 1);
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
    XCloseDisplay(s.display);
    s.display = nullptr;
    s.keys.clear();
    s.bound.clear();
    s.scanned = false;
}
