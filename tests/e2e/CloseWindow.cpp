// Asks a top-level window to close as a window manager does when the user
// clicks its close box: a WM_DELETE_WINDOW message. There is no window
// manager on the test's X server to send it.
//
// Usage: ulvex-e2e-close-window <window id>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/x11/PlainWindow.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <window id>\n", argv[0]);
        return 2;
    }
    Display* display = OpenDisplay();
    if (!display) {
        return 1;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    XEvent event = CloseRequest(display, window);
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
