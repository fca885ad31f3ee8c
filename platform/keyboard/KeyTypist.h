#pragma once

#include <atomic>
#include <cstddef>
#include <string_view>

// The Return key among the keys a typist is given; every other key is the
// Unicode character of the same value.
inline constexpr char32_t kReturnKey = 0x110000;

// One way of putting keys into the focused window (XTest, a Wayland virtual
// keyboard, the desktop portal). The typing queue calls it from its own
// thread, one call at a time, in this order: Open, then any number of Type
// and Idle, then Close.
class KeyTypist {
public:
    virtual ~KeyTypist() = default;
    // Keyboard output was switched on. False when this backend cannot type
    // here; nothing is typed then.
    virtual bool Open() = 0;
    // Types keys in order, each pressed and released. Stops early, between
    // two keys, once cancel is set. Returns how many keys were typed.
    virtual std::size_t Type(std::u32string_view keys, const std::atomic<bool>& cancel) = 0;
    // Nothing was queued for a while: give back what typing borrowed.
    virtual void Idle() {}
    // Keyboard output was switched off, or the program ends.
    virtual void Close() {}
    // The backend can type no more until it is opened again (its display
    // went away); whatever is queued is dropped.
    virtual bool Failed() const { return false; }
};
