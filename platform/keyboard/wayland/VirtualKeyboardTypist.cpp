#include "platform/keyboard/wayland/VirtualKeyboardTypist.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include <wayland-client.h>

#include "platform/keyboard/wayland/KeymapSlots.h"
#include "platform/keyboard/wayland/KeymapText.h"
#include "platform/keyboard/wayland/WaylandDisplay.h"
#include "platform/keyboard/wayland/XWaylandReadBarrier.h"
#include "platform/keyboard/xkb/Keysyms.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace {

// How long a keycode keeps its character after a slow client would have read
// its last key: a client more than that behind reads with a later keymap, as
// X clients do with the X11 typist's spare keycodes.
constexpr auto kKeepRead = std::chrono::seconds(1);
// How long the slowest client we cater for takes to read one key. Native
// Wayland clients read each key with the keymap sent before it, however late;
// X clients under XWayland read with the X server's keymap of the moment, and
// fall behind a burst: with both cores busy, a GTK 3 entry there fell more
// than 5 ms a key and a second behind, and read keys with a later keymap.
constexpr auto kSlowClientKey = std::chrono::milliseconds(10);
// Time between two keymaps: every client compiles each one.
constexpr auto kSettle = std::chrono::milliseconds(100);
// Keycodes free for new characters before a keymap is swapped in. Keycodes
// come free one by one as their keys are read; swapping for each would swap
// every tenth of a second, and every client compiles every keymap.
constexpr std::size_t kFreeForSwap = kKeymapCapacity / 4;
// Keys sent between flushes, so that the compositor starts on a long text
// before all of it is written.
constexpr std::size_t kKeysPerFlush = 64;
// The longest wait for an X program under XWayland to have read its keys
// before a new keymap, as for the X11 typist's ping.
constexpr auto kXReadTimeout = std::chrono::seconds(5);
// Evdev codes are XKB keycodes less 8.
constexpr std::uint32_t kEvdevOffset = 8;

std::uint32_t Milliseconds() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

VirtualKeyboardTypist::VirtualKeyboardTypist() = default;

VirtualKeyboardTypist::~VirtualKeyboardTypist() {
    Close();
}

bool VirtualKeyboardTypist::Open() {
    Close();
    m_wayland = std::make_unique<WaylandDisplay>();
    m_xwayland = std::make_unique<XWaylandReadBarrier>();
    m_seat = static_cast<wl_seat*>(m_wayland->Bind(&wl_seat_interface, 1));
    m_manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        m_wayland->Bind(&zwp_virtual_keyboard_manager_v1_interface, 1));
    if (m_seat == nullptr || m_manager == nullptr) {
        Close();
        return false;
    }
    m_keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(m_manager, m_seat);
    // A keyboard is announced to applications once it has a keymap.
    if (!UploadKeymap({XKB_KEY_Return})) {
        Close();
        return false;
    }
    return true;
}

std::size_t VirtualKeyboardTypist::Type(std::u32string_view keys, const std::atomic<bool>& cancel) {
    if (m_keyboard == nullptr) {
        return keys.size();
    }
    std::size_t done = 0;
    std::size_t sinceFlush = 0;
    for (; done < keys.size() && !cancel; ++done) {
        if (m_failed) {
            // The compositor went away: what is left cannot be typed, and is
            // lost as a refused key is.
            return keys.size();
        }
        const xkb_keysym_t keysym = KeysymForKey(keys[done]);
        if (keysym == XKB_KEY_NoSymbol) {
            continue;
        }
        auto slot = std::find(m_keymap.begin(), m_keymap.end(), keysym);
        if (slot == m_keymap.end()) {
            if (!WaitBeforeSwap(cancel)) {
                break;
            }
            if (!UploadKeymap(NextKeymap(m_keymap, KeptKeycodes(), keys.substr(done)))) {
                m_failed = true;
                continue;
            }
            slot = std::find(m_keymap.begin(), m_keymap.end(), keysym);
        }
        SendKey(static_cast<std::size_t>(slot - m_keymap.begin()));
        if (++sinceFlush == kKeysPerFlush) {
            sinceFlush = 0;
            m_failed = !m_wayland->Flush();
        }
    }
    if (!m_failed && !m_wayland->Flush()) {
        m_failed = true;
    }
    return done;
}

void VirtualKeyboardTypist::Close() {
    if (m_keyboard != nullptr) {
        // Keys still unread when their keyboard leaves the seat are lost:
        // give the last ones the same time as between two keymaps.
        if (m_wayland->Flush()) {
            std::this_thread::sleep_until(m_lastSent + kSettle);
        }
        zwp_virtual_keyboard_v1_destroy(m_keyboard);
        m_keyboard = nullptr;
    }
    if (m_manager != nullptr) {
        zwp_virtual_keyboard_manager_v1_destroy(m_manager);
        m_manager = nullptr;
    }
    if (m_seat != nullptr) {
        wl_seat_destroy(m_seat);
        m_seat = nullptr;
    }
    m_wayland.reset();
    m_xwayland.reset();
    m_keymap.clear();
    m_read.clear();
    m_failed = false;
}

bool VirtualKeyboardTypist::UploadKeymap(std::vector<xkb_keysym_t> keysyms) {
    const std::string text = KeymapText(keysyms);
    const int fd = memfd_create("ulvex-keymap", MFD_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // The compositor maps size bytes, the terminating NUL included.
    const bool written =
        write(fd, text.c_str(), text.size() + 1) == static_cast<ssize_t>(text.size() + 1);
    if (written) {
        zwp_virtual_keyboard_v1_keymap(m_keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                       static_cast<std::uint32_t>(text.size() + 1));
    }
    close(fd);
    // The round trip also tells whether the compositor refused the keyboard.
    if (!written || !m_wayland->Roundtrip()) {
        return false;
    }
    // A keycode given a new character has not been pressed with it.
    m_read.resize(keysyms.size());
    for (std::size_t slot = 0; slot < m_keymap.size(); ++slot) {
        if (keysyms[slot] != m_keymap[slot]) {
            m_read[slot] = {};
        }
    }
    m_keymap = std::move(keysyms);
    m_uploaded = Clock::now();
    return true;
}

bool VirtualKeyboardTypist::WaitBeforeSwap(const std::atomic<bool>& cancel) {
    if (!m_wayland->Flush()) {
        m_failed = true;
        return true;
    }
    bool asked = false;
    // In short steps, so that switching off or Exit is not held up.
    for (;;) {
        if (cancel) {
            return false;
        }
        if (Clock::now() >= m_uploaded + kSettle) {
            if (!asked) {
                asked = true;
                if (ReadByXFocus(cancel) || m_failed) {
                    return true;
                }
            }
            const std::vector<bool> kept = KeptKeycodes();
            const auto free = kKeymapCapacity - m_keymap.size() +
                              static_cast<std::size_t>(std::count(kept.begin(), kept.end(), false));
            if (free >= kFreeForSwap) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool VirtualKeyboardTypist::ReadByXFocus(const std::atomic<bool>& cancel) {
    if (m_xwayland->NoXFocus()) {
        // A native program reads each key with the keymap sent before it.
        std::fill(m_read.begin(), m_read.end(), Clock::time_point{});
        return true;
    }
    if (!m_xwayland->FocusAnswers()) {
        return false;
    }
    // Once the compositor has handled the keys sent so far, it has passed
    // them on to XWayland, which queues them for the program before the ping.
    if (!m_wayland->Roundtrip()) {
        m_failed = true;
        return false;
    }
    if (!m_xwayland->Wait(kXReadTimeout, cancel)) {
        return false;
    }
    // Read, however far the program had fallen behind: no keycode need be kept.
    std::fill(m_read.begin(), m_read.end(), Clock::time_point{});
    m_slowClientRead = Clock::now();
    return true;
}

std::vector<bool> VirtualKeyboardTypist::KeptKeycodes() const {
    const auto since = Clock::now() - kKeepRead;
    std::vector<bool> kept;
    for (const Clock::time_point read : m_read) {
        kept.push_back(read > since);
    }
    return kept;
}

void VirtualKeyboardTypist::SendKey(std::size_t slot) {
    const std::uint32_t key = KeycodeOfSlot(slot) - kEvdevOffset;
    const std::uint32_t time = Milliseconds();
    zwp_virtual_keyboard_v1_key(m_keyboard, time, key, WL_KEYBOARD_KEY_STATE_PRESSED);
    zwp_virtual_keyboard_v1_key(m_keyboard, time, key, WL_KEYBOARD_KEY_STATE_RELEASED);
    m_lastSent = Clock::now();
    m_slowClientRead = std::max(m_lastSent, m_slowClientRead + kSlowClientKey);
    m_read[slot] = m_slowClientRead;
}
