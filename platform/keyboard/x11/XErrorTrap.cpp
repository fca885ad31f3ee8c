#include "platform/keyboard/x11/XErrorTrap.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace {

struct Trapped {
    Display* display;
    bool error;
    bool lost;
};

// Xlib calls the handlers on whichever thread reads the reply; the list is
// shared by every thread that has a trapped connection.
std::mutex g_mutex;
std::vector<Trapped> g_trapped;
XErrorHandler g_previous = nullptr;
XIOErrorHandler g_previousIo = nullptr;
bool g_installed = false;

Trapped* Find(Display* display) {
    const auto it = std::find_if(g_trapped.begin(), g_trapped.end(),
                                 [display](const Trapped& t) { return t.display == display; });
    return it == g_trapped.end() ? nullptr : &*it;
}

int OnError(Display* display, XErrorEvent* event) {
    XErrorHandler previous = nullptr;
    {
        std::lock_guard lock(g_mutex);
        if (Trapped* trapped = Find(display)) {
            trapped->error = true;
            return 0;
        }
        previous = g_previous;
    }
    return previous ? previous(display, event) : 0;
}

// The process-wide I/O error handler: another connection's goes on to the
// handler that was there before, which may end the program.
int OnIoError(Display* display) {
    XIOErrorHandler previous = nullptr;
    {
        std::lock_guard lock(g_mutex);
        if (Find(display)) {
            return 0;
        }
        previous = g_previousIo;
    }
    return previous ? previous(display) : 0;
}

// Called after the I/O error handler has returned; returning from here
// leaves the connection marked as broken instead of exiting.
void OnConnectionLost(Display* display, void*) {
    std::lock_guard lock(g_mutex);
    if (Trapped* trapped = Find(display)) {
        trapped->lost = true;
    }
}

}  // namespace

XErrorTrap::XErrorTrap(Display* display) : m_display(display) {
    std::lock_guard lock(g_mutex);
    if (!g_installed) {
        g_previous = XSetErrorHandler(OnError);
        g_previousIo = XSetIOErrorHandler(OnIoError);
        g_installed = true;
    }
    g_trapped.push_back({display, false, false});
    XSetIOErrorExitHandler(display, OnConnectionLost, nullptr);
}

XErrorTrap::~XErrorTrap() {
    std::lock_guard lock(g_mutex);
    std::erase_if(g_trapped, [this](const Trapped& t) { return t.display == m_display; });
}

bool XErrorTrap::TakeError() {
    std::lock_guard lock(g_mutex);
    Trapped* trapped = Find(m_display);
    return trapped && std::exchange(trapped->error, false);
}

bool XErrorTrap::Lost() const {
    std::lock_guard lock(g_mutex);
    const Trapped* trapped = Find(m_display);
    return trapped && trapped->lost;
}
