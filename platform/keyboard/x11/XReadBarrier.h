#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <functional>

// Tells when the program with the keyboard focus has read every key event
// sent to it before a given moment: it is sent the window manager's ping
// (_NET_WM_PING), which it answers in turn with the events before it. GTK,
// Qt, browsers and office programs answer; plain Xlib and Xt programs such
// as xterm do not, and for them only a waiting time is left.
class XReadBarrier {
public:
    using Clock = std::chrono::steady_clock;
    using EventHandler = std::function<void(XEvent&)>;

    explicit XReadBarrier(Display* display);

    // Whether the focused window answers pings. The focus is looked up
    // afresh at each call.
    bool FocusAnswers();
    // Pings the focused window and waits for the answer, for at most
    // `timeout` or until cancel is set. Other events that come meanwhile go
    // to onEvent. When answered, returns true and `readUpTo` is the moment
    // the ping was sent: every key pressed before it has been read.
    bool Wait(std::chrono::milliseconds timeout, const std::atomic<bool>& cancel,
              const EventHandler& onEvent, Clock::time_point& readUpTo);
    // Whether this event is an answer to a ping; answers that come too late
    // are of no use and are dropped.
    bool IsAnswer(const XEvent& event) const;

private:
    Window FocusedTopLevel();

    Display* m_display;
    Atom m_protocols;
    Atom m_ping;
    Window m_pinged = None;
    long m_token = 0;
};
