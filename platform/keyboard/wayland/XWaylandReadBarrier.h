#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <memory>

class XErrorTrap;
class XReadBarrier;

// Tells when the X program that has the focus under XWayland has read every
// key sent to it so far: the window manager's ping on a connection of our
// own to XWayland, answered in turn with the key events before it, as on an
// X server of its own (XReadBarrier). An X program reads a key with the X
// server's keymap of the moment it reads it, so a new keymap must wait
// until the keys sent with the old one are read; native Wayland programs
// get each keymap in order with the keys and need no barrier.
//
// It connects at its first use, as XWayland may be started only when its
// first client connects. Without DISPLAY, or once the connection is lost,
// it never answers.
class XWaylandReadBarrier {
public:
    XWaylandReadBarrier();
    ~XWaylandReadBarrier();
    XWaylandReadBarrier(const XWaylandReadBarrier&) = delete;
    XWaylandReadBarrier& operator=(const XWaylandReadBarrier&) = delete;

    // Whether no X window has the focus, so that no X program gets keys:
    // the focus is on a native Wayland window, or nowhere.
    bool NoXFocus();
    // Whether the window with the X focus answers pings.
    bool FocusAnswers();
    // Pings it and waits for the answer, for at most `timeout` or until
    // cancel is set; true when answered: every key that had reached
    // XWayland when this was called has been read.
    bool Wait(std::chrono::milliseconds timeout, const std::atomic<bool>& cancel);

private:
    bool Connected();

    bool m_tried = false;
    Display* m_display = nullptr;
    std::unique_ptr<XErrorTrap> m_trap;
    std::unique_ptr<XReadBarrier> m_barrier;
};
