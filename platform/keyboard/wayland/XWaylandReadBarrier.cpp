#include "platform/keyboard/wayland/XWaylandReadBarrier.h"

#include <cstdlib>

#include "platform/keyboard/x11/XErrorTrap.h"
#include "platform/keyboard/x11/XReadBarrier.h"

XWaylandReadBarrier::XWaylandReadBarrier() = default;

XWaylandReadBarrier::~XWaylandReadBarrier() {
    m_barrier.reset();
    if (m_display != nullptr) {
        XCloseDisplay(m_display);
    }
    m_trap.reset();
}

bool XWaylandReadBarrier::Connected() {
    if (!m_tried) {
        m_tried = true;
        if (std::getenv("DISPLAY") != nullptr) {
            m_display = XOpenDisplay(nullptr);
        }
        if (m_display != nullptr) {
            m_trap = std::make_unique<XErrorTrap>(m_display);
            m_barrier = std::make_unique<XReadBarrier>(m_display);
        }
    }
    return m_barrier != nullptr && !m_trap->Lost();
}

bool XWaylandReadBarrier::NoXFocus() {
    if (!Connected()) {
        return false;
    }
    Window focus = None;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    return !m_trap->TakeError() && focus == None;
}

bool XWaylandReadBarrier::FocusAnswers() {
    if (!Connected()) {
        return false;
    }
    const bool answers = m_barrier->FocusAnswers();
    // A window that went away while it was looked at does not answer.
    return !m_trap->TakeError() && answers;
}

bool XWaylandReadBarrier::Wait(std::chrono::milliseconds timeout, const std::atomic<bool>& cancel) {
    if (!Connected()) {
        return false;
    }
    XReadBarrier::Clock::time_point readUpTo;
    const bool answered = m_barrier->Wait(
        timeout, cancel, [](XEvent&) {}, readUpTo);
    return !m_trap->TakeError() && answered;
}
