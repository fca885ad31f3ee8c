#pragma once

#include <X11/Xlib.h>

// Keeps an X connection's errors from ending the program. Xlib's default
// handlers print and exit, for a protocol error as for a lost connection;
// the handlers are process-wide, so connections that are not trapped keep
// whatever handler was there before.
//
// A protocol error on a trapped connection is recorded and the request it
// answers is lost; a lost connection makes the connection unusable, and
// Failed() says so from then on.
class XErrorTrap {
public:
    explicit XErrorTrap(Display* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Whether a protocol error came since the last call; clears it.
    bool TakeError();
    // The connection is gone; nothing more can be sent on it.
    bool Lost() const;

private:
    Display* m_display;
};
