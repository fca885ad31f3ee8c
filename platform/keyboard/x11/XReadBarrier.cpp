/*
 * Climbs from the focused window to the first one that lists the ping protocol, sends it a ping
 * with a fresh number, and reads the connection until that number comes back. Answers arrive as
 * events on the root window, which the constructor selects. Waiting drains the same event queue
 * the caller reads, so whatever is not a ping answer is handed to the caller's handler.
 */
#include "platform/keyboard/x11/XReadBarrier.h"

#include <poll.h>

#include <algorithm>

XReadBarrier::XReadBarrier(Display* display)
    : m_display(display),
      m_protocols(XInternAtom(display, "WM_PROTOCOLS", False)),
      m_ping(XInternAtom(display, "_NET_WM_PING", False)) {
    // Answers go to the root window, to whoever listens for its children.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
}

// The window that has the focus or the first of its ancestors that answers
// pings; None when none does.
Window XReadBarrier::FocusedTopLevel() {
    Window window = None;
    int revert = 0;
    XGetInputFocus(m_display, &window, &revert);
    const Window root = DefaultRootWindow(m_display);
    // PointerRoot is a focus mode, not a window that could be queried, so it ends the climb just
    // as None and the root do.
    while (window != None && window != PointerRoot && window != root) {
        Atom* protocols = nullptr;
        int count = 0;
        if (XGetWMProtocols(m_display, window, &protocols, &count)) {
            const bool answers =
                std::find(protocols, protocols + count, m_ping) != protocols + count;
            XFree(protocols);
            if (answers) {
                return window;
            }
        }
        Window rootReturn = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned childCount = 0;
        if (!XQueryTree(m_display, window, &rootReturn, &parent, &children, &childCount)) {
            return None;
        }
        if (children) {
            XFree(children);
        }
        window = parent;
    }
    return None;
}

bool XReadBarrier::FocusAnswers() {
    return FocusedTopLevel() != None;
}

// On false, whether from no target, timeout or cancel, readUpTo keeps its old value.
bool XReadBarrier::Wait(std::chrono::milliseconds timeout, const std::atomic<bool>& cancel,
                        const EventHandler& onEvent, Clock::time_point& readUpTo) {
    const Window target = FocusedTopLevel();
    if (target == None) {
        return false;
    }
    m_pinged = target;
    ++m_token;
    XEvent ping{};
    ping.xclient.type = ClientMessage;
    ping.xclient.window = target;
    ping.xclient.message_type = m_protocols;
    ping.xclient.format = 32;
    ping.xclient.data.l[0] = long(m_ping);
    ping.xclient.data.l[1] = m_token;  // echoed back: which ping is answered
    ping.xclient.data.l[2] = long(target);
    // Taken before the send, so that readUpTo can't cover a key pressed after the ping.
    const auto sent = Clock::now();
    XSendEvent(m_display, target, False, NoEventMask, &ping);
    XFlush(m_display);

    const auto deadline = sent + timeout;
    while (!cancel) {
        // Xlib may already hold events in its own queue, which poll on the socket would not
        // report.
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (IsAnswer(event)) {
                if (event.xclient.data.l[1] == m_token) {
                    readUpTo = sent;
                    return true;
                }
                // A late answer, say number 6 while 7 is awaited, proves nothing about the newer
                // keys.
                continue;
            }
            onEvent(event);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd ready{ConnectionNumber(m_display), POLLIN, 0};
        // Sleeps at most 5 ms so that cancel is seen soon: with 12 ms left and no events, about 5,
        // 5 and 2.
        poll(&ready, 1, int(std::min<long long>(left.count(), 5)));
    }
    return false;
}

bool XReadBarrier::IsAnswer(const XEvent& event) const {
    return event.type == ClientMessage && event.xclient.message_type == m_protocols &&
           event.xclient.format == 32 && Atom(event.xclient.data.l[0]) == m_ping;
}
