#include "platform/keyboard/x11/XTestKeyTypist.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/keyboard/KeyboardNotices.h"
#include "platform/keyboard/x11/KeycodeSlots.h"
#include "platform/keyboard/x11/XErrorTrap.h"
#include "platform/keyboard/x11/XLayoutKeys.h"
#include "platform/keyboard/x11/XMapChanges.h"
#include "platform/keyboard/x11/XReadBarrier.h"
#include "platform/keyboard/x11/XSpareKeyWrites.h"
#include "platform/keyboard/x11/XUserKeyboard.h"
#include "platform/keyboard/xkb/Keysyms.h"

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

    KeyboardNotices* notices = nullptr;
    Display* display = nullptr;
    std::unique_ptr<XErrorTrap> trap;
    // The server's keyboard map, as far as the spare keycodes are changed in it.
    XkbDescPtr xkb = nullptr;
    XUserKeyboard user;
    // What typing holds now: the locked group and the modifier keys down.
    int lockedGroup = 0;
    bool shiftDown = false;
    bool level3Down = false;
    // The last key released, and when: the next press of the same key must
    // not carry the same server time (see FakeKey).
    KeyCode lastReleased = 0;
    // Characters on the layout's own keys take no spare keycode.
    XLayoutKeys layout;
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
    XMapChanges mapChanges;
    // Whether the focused program answers pings, and the moment before which
    // it has read every key pressed.
    std::unique_ptr<XReadBarrier> barrier;
    std::optional<bool> focusAnswers;  // asked when first needed, each stretch of typing
    Clock::time_point readUpTo;

    int Levels() const { return layout.Levels(); }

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
        for (int keycode = xkb->min_key_code; keycode <= xkb->max_key_code; ++keycode) {
            const KeySym* own = XkbKeySymsPtr(xkb, keycode);
            if (std::all_of(own, own + XkbKeyNumSyms(xkb, keycode),
                            [](KeySym k) { return k == NoSymbol; })) {
                slots.AddKey(KeyCode(keycode));
            }
        }
        layout.Read(display, xkb);
    }

    void TakeMapNotices() {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            mapChanges.Take(event, xkb);
        }
        if (mapChanges.TakeNoticed() && scanned && !XMapChanges::IsStill(display, xkb)) {
            GiveBackAfterForeignChange(display, xkb, slots, mapChanges);
            scanned = false;
        }
    }

    // Waits until the focused program has read the keys pressed so far.
    // False when it did not say so in time: it is then treated as one that
    // cannot tell.
    bool WaitForRead(const std::atomic<bool>& cancel) {
        const bool read = barrier->Wait(
            kReadTimeout, cancel, [this](XEvent& event) { mapChanges.Take(event, xkb); }, readUpTo);
        if (!read && !cancel) {
            focusAnswers = false;
        }
        return read;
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
    const XLayoutKeys::Key* OnLayout(char32_t key) const { return layout.Find(key); }

    void WriteKeys(const std::vector<std::size_t>& changed) {
        const int keyType = Levels() == 4 ? layout.FourLevelType() : XkbTwoLevelIndex;
        WriteSpareKeys({display, xkb, slots, keyType, mapChanges}, changed);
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
            const auto keysym = KeycodeSlots::Keysym(UnicodeKeysymForKey(keys_[end]));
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
                   (!NeedsSpare(keys_[end]) || UnicodeKeysymForKey(keys_[end]) != unplaced)) {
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
            FakeKey(layout.Level3Keycode(), level3);
            level3Down = level3;
        }
        if (shiftDown != shift) {
            FakeKey(layout.ShiftKeycode(), shift);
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
    s.mapChanges.Reset(xkbEventBase);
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
            if (const XLayoutKeys::Key* onLayout = s.OnLayout(key)) {
                s.Press(onLayout->keycode, onLayout->group, onLayout->shifted ? 1 : 0);
                continue;
            }
            const auto slot = s.slots.Find(KeycodeSlots::Keysym(UnicodeKeysymForKey(key)));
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
    s.mapChanges.Reset(-1);
    s.scanned = false;
}

bool XTestKeyTypist::Failed() const {
    return m_state->failed;
}
