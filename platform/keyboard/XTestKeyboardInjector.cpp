#include "platform/keyboard/XTestKeyboardInjector.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How long clients take to fetch a changed keyboard map, as measured: a
// keycode is pressed this long after it was bound, and rebound only this long
// after its last press.
constexpr auto kSettle = std::chrono::milliseconds(100);
// Quiet time after which the spare keycodes are given back.
constexpr auto kQuiet = std::chrono::milliseconds(500);
constexpr std::size_t kPoolLimit = 100;

constexpr std::uint16_t kVirtualReturn = 13;

// The keysym that types a code point: Latin-1 characters have their own,
// everything else is in the Unicode keysym range.
KeySym KeysymFor(char32_t codePoint) {
    if ((codePoint >= 0x20 && codePoint <= 0x7E) || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
        return codePoint;
    }
    return 0x01000000 + codePoint;
}

bool IsHighSurrogate(std::uint16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(std::uint16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// What a record presses or releases: Return for virtual key 13, the
// character's keysym for a Unicode record, nothing otherwise. highSurrogate
// carries a high surrogate from its record to the low one after it.
std::optional<KeySym> KeysymOf(const KeyboardRecord& record, std::uint16_t& highSurrogate) {
    const bool press = (record.dwFlags & KEYEVENTF_KEYUP) == 0;
    if ((record.dwFlags & KEYEVENTF_UNICODE) == 0) {
        if (record.wVk == kVirtualReturn) {
            return XK_Return;
        }
        return std::nullopt;
    }
    const std::uint16_t unit = record.wScan;
    if (IsHighSurrogate(unit)) {
        if (press) {
            highSurrogate = unit;
        }
        return std::nullopt;
    }
    if (IsLowSurrogate(unit)) {
        const std::uint16_t high = highSurrogate;
        if (!press) {
            highSurrogate = 0;
        }
        if (high == 0) {
            return std::nullopt;
        }
        return KeysymFor(0x10000 + ((high - 0xD800u) << 10) + (unit - 0xDC00u));
    }
    highSurrogate = 0;
    return KeysymFor(unit);
}

}  // namespace

class XTestKeyboardInjector::Typist {
public:
    explicit Typist(Display* display) : m_display(display), m_thread([this] { Run(); }) {}

    ~Typist() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
        XCloseDisplay(m_display);
    }

    void Queue(const KeyboardRecord& record) {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(record);
        }
        m_wake.notify_one();
    }

private:
    // A spare keycode and the keysym it is bound to (NoSymbol: none).
    struct Slot {
        KeyCode keycode;
        KeySym keysym = NoSymbol;
        Clock::time_point lastUsed;
    };

    void Run() {
        std::unique_lock lock(m_mutex);
        const auto woken = [this] { return !m_queue.empty() || m_stopping; };
        for (;;) {
            if (m_queue.empty() && !m_stopping) {
                if (!m_typing) {
                    m_wake.wait(lock, woken);
                } else if (!m_wake.wait_for(lock, kQuiet, woken)) {
                    lock.unlock();
                    EndTyping();
                    lock.lock();
                }
                continue;
            }
            if (m_queue.empty()) {
                break;
            }
            std::vector<KeyboardRecord> records(m_queue.begin(), m_queue.end());
            m_queue.clear();
            lock.unlock();
            for (std::size_t i = 0; i < records.size();) {
                const std::size_t end = BindAhead(records, i);
                for (; i < end; ++i) {
                    Type(records[i]);
                }
            }
            XFlush(m_display);
            lock.lock();
        }
        lock.unlock();
        EndTyping();
    }

    void Type(const KeyboardRecord& record) {
        const bool press = (record.dwFlags & KEYEVENTF_KEYUP) == 0;
        const std::optional<KeySym> keysym = KeysymOf(record, m_highSurrogate);
        if (!keysym) {
            return;
        }
        if (const KeyCode keycode = KeycodeOf(*keysym)) {
            XTestFakeKeyEvent(m_display, keycode, press ? True : False, CurrentTime);
        }
    }

    // The keycode bound to keysym, or 0.
    KeyCode KeycodeOf(KeySym keysym) {
        if (keysym == XK_Return && m_returnKeycode != 0) {
            return m_returnKeycode;
        }
        for (Slot& slot : m_slots) {
            if (slot.keysym == keysym) {
                slot.lastUsed = Clock::now();
                return slot.keycode;
            }
        }
        return 0;
    }

    // Binds, with one wait, the keysyms that records from `first` on lack,
    // as far as the pool holds all the keysyms they use; returns where that
    // stretch ends. Keycodes that the stretch uses keep their binding, and
    // the rest are taken unbound first, then longest unused first.
    std::size_t BindAhead(const std::vector<KeyboardRecord>& records, std::size_t first) {
        StartTyping();
        std::vector<KeySym> used;
        std::vector<KeySym> missing;
        std::uint16_t highSurrogate = m_highSurrogate;
        std::size_t end = first;
        for (; end < records.size(); ++end) {
            const std::optional<KeySym> keysym = KeysymOf(records[end], highSurrogate);
            if (!keysym || (*keysym == XK_Return && m_returnKeycode != 0) ||
                std::find(used.begin(), used.end(), *keysym) != used.end()) {
                continue;
            }
            if (used.size() == m_slots.size() && !m_slots.empty()) {
                break;
            }
            used.push_back(*keysym);
            if (std::none_of(m_slots.begin(), m_slots.end(),
                             [&](const Slot& slot) { return slot.keysym == *keysym; })) {
                missing.push_back(*keysym);
            }
        }
        std::vector<Slot*> free;
        for (Slot& slot : m_slots) {
            if (std::find(used.begin(), used.end(), slot.keysym) == used.end()) {
                free.push_back(&slot);
            }
        }
        std::sort(free.begin(), free.end(), [](const Slot* a, const Slot* b) {
            return std::pair(a->keysym != NoSymbol, a->lastUsed) <
                   std::pair(b->keysym != NoSymbol, b->lastUsed);
        });
        std::vector<std::pair<Slot*, KeySym>> changes;
        for (std::size_t i = 0; i < missing.size() && i < free.size(); ++i) {
            changes.emplace_back(free[i], missing[i]);
        }
        if (!changes.empty()) {
            Rebind(changes);
        }
        return end;
    }

    void Rebind(const std::vector<std::pair<Slot*, KeySym>>& changes) {
        // A keycode's last press must be read with the binding it was made
        // with: wait until clients have had the time to handle it.
        XFlush(m_display);
        for (const auto& [slot, keysym] : changes) {
            if (slot->keysym != NoSymbol) {
                std::this_thread::sleep_until(slot->lastUsed + kSettle);
            }
        }
        for (const auto& [slot, keysym] : changes) {
            // The same keysym twice: a lone letter would read as lower case.
            KeySym keysyms[2] = {keysym, keysym};
            XChangeKeyboardMapping(m_display, slot->keycode, 2, keysyms, 1);
        }
        XSync(m_display, False);
        // Clients fetch the new map; only then may its keycodes be pressed.
        std::this_thread::sleep_for(kSettle);
        for (const auto& [slot, keysym] : changes) {
            slot->keysym = keysym;
            slot->lastUsed = Clock::now();
        }
    }

    // Finds the keycodes with no keysym at all, afresh for each stretch of
    // typing: the user may have changed the keyboard layout in between.
    void StartTyping() {
        if (m_typing) {
            return;
        }
        m_typing = true;
        int first = 0;
        int last = 0;
        XDisplayKeycodes(m_display, &first, &last);
        int perKeycode = 0;
        KeySym* keysyms =
            XGetKeyboardMapping(m_display, KeyCode(first), last - first + 1, &perKeycode);
        if (keysyms) {
            for (int keycode = first; keycode <= last && m_slots.size() < kPoolLimit; ++keycode) {
                const KeySym* own = keysyms + (keycode - first) * perKeycode;
                if (std::all_of(own, own + perKeycode, [](KeySym k) { return k == NoSymbol; })) {
                    m_slots.push_back({KeyCode(keycode), NoSymbol, {}});
                }
            }
            XFree(keysyms);
        }
        // Every layout has a Return key; it is bound from the pool only where
        // it has none.
        m_returnKeycode = XKeysymToKeycode(m_display, XK_Return);
    }

    // Gives the spare keycodes back, leaving the keyboard map as it was found.
    void EndTyping() {
        if (!m_typing) {
            return;
        }
        for (const Slot& slot : m_slots) {
            if (slot.keysym != NoSymbol) {
                KeySym none[2] = {NoSymbol, NoSymbol};
                XChangeKeyboardMapping(m_display, slot.keycode, 2, none, 1);
            }
        }
        XSync(m_display, False);
        m_slots.clear();
        m_typing = false;
    }

    Display* const m_display;
    // Used by the typing thread only.
    bool m_typing = false;
    std::vector<Slot> m_slots;
    KeyCode m_returnKeycode = 0;
    std::uint16_t m_highSurrogate = 0;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<KeyboardRecord> m_queue;
    bool m_stopping = false;
    // Last: the thread starts once everything it uses is built.
    std::thread m_thread;
};

XTestKeyboardInjector::XTestKeyboardInjector() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(display);
        return;
    }
    m_typist = std::make_unique<Typist>(display);
}

XTestKeyboardInjector::~XTestKeyboardInjector() = default;

void XTestKeyboardInjector::SendInput(const KeyboardRecord& record) {
    if (m_typist) {
        m_typist->Queue(record);
    }
}
