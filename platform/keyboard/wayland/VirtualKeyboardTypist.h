#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include <xkbcommon/xkbcommon.h>

#include "platform/keyboard/KeyTypist.h"

class WaylandDisplay;
class XWaylandReadBarrier;
struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

// Types through the virtual-keyboard protocol of wlroots compositors (sway,
// labwc, Hyprland): a keyboard of our own on the seat, with a keymap of our
// own whose keys carry the keysyms of the characters to type, so any
// character can be typed whatever the user's layout. It reaches native
// Wayland windows and XWayland windows alike.
//
// The keyboard is made at Open and kept until Close: when it is the seat's
// only keyboard, applications take keys from it only once they have seen it
// appear, and keys sent before that are lost.
//
// A keymap holds at most 166 characters (XWayland drops keycodes above 255,
// the highest keycode is left empty, and so are those of the modifier keys the
// user may be holding, and of the keys that edit or give commands). Text with
// more distinct characters than that is typed in stretches, each with a keymap
// of its own. A client reads a key with the keymap it holds when it handles
// the key, which for a slow one, or an X client under XWayland, can be a later
// keymap than the one the key was sent with. So before a new keymap, XWayland
// is asked: when no X window has the focus, nothing need wait; an X program
// with the focus that answers the window manager's ping is asked whether it
// has read every key (as the X11 typist does). For any other, and where
// XWayland cannot be reached, a new keymap keeps every keycode as it was until
// a second after a slow client would have read its last key, as the X11
// typist keeps its spare keycodes.
//
// The user's own keyboard is another keyboard of the seat, with a state of
// its own: the compositor gives programs the keymap and the modifiers of the
// keyboard each key comes from, so our keys are read with none of the user's
// locks, held modifiers or layout group, and the user's next key brings all
// of them back.
class VirtualKeyboardTypist : public KeyTypist {
public:
    VirtualKeyboardTypist();
    ~VirtualKeyboardTypist() override;

    // False when there is no compositor, or it offers no virtual keyboards
    // or refuses one to this program.
    bool Open() override;
    std::size_t Type(std::u32string_view keys, const std::atomic<bool>& cancel) override;
    void Close() override;

private:
    using Clock = std::chrono::steady_clock;

    bool UploadKeymap(std::vector<xkb_keysym_t> keysyms);
    // Waits until a new keymap may be uploaded and has a keycode free for a
    // new character; false when cancelled meanwhile.
    bool WaitBeforeSwap(const std::atomic<bool>& cancel);
    // Whether no program needs keycodes kept: the X program with the focus
    // has read every key sent so far, by its answer to a ping, or no X
    // window has the focus.
    bool ReadByXFocus(const std::atomic<bool>& cancel);
    // Whether each keycode must keep its character in a keymap uploaded now.
    std::vector<bool> KeptKeycodes() const;
    void SendKey(std::size_t slot);

    std::unique_ptr<WaylandDisplay> m_wayland;
    std::unique_ptr<XWaylandReadBarrier> m_xwayland;
    wl_seat* m_seat = nullptr;
    zwp_virtual_keyboard_manager_v1* m_manager = nullptr;
    zwp_virtual_keyboard_v1* m_keyboard = nullptr;
    std::vector<xkb_keysym_t> m_keymap;  // keysym of each keycode from the first on
    // When a slow client reads the last key pressed on each keycode, or none.
    std::vector<Clock::time_point> m_read;
    // When it reads the last key sent.
    Clock::time_point m_slowClientRead;
    Clock::time_point m_uploaded;
    Clock::time_point m_lastSent;
    bool m_failed = false;
};
