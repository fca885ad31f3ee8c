/*
 * Wraps the Xlib calls of a small test client, which opens the display first and passes it to the
 * other functions.
 */
#include "tests/support/x11/PlainWindow.h"

#include <cstdio>

Display* OpenDisplay() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no X display\n");
    }
    return display;
}

Window MapFocusedWindow(Display* display, int x, int y, unsigned width, unsigned height,
                        long events, const char* name) {
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, width, height, 0, 0, 0);
    if (name != nullptr) {
        XStoreName(display, window, name);
    }
    // StructureNotifyMask must be selected before the window is mapped, or MapNotify would not
    // arrive and the loop below would not end.
    XSelectInput(display, window, events | StructureNotifyMask);
    XMapWindow(display, window);
    // The focus may only go to a viewable window.
    for (XEvent event;;) {
        // Events that arrive ahead of MapNotify are taken off the queue here and lost to the
        // caller.
        XNextEvent(display, &event);
        if (event.type == MapNotify) {
            break;
        }
    }
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    return window;
}

XEvent CloseRequest(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // Format 32 data is passed in longs, whatever their size on the platform.
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    return event;
}
