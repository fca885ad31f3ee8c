// What the small Xlib programs of the tests do alike: open the display, put
// up a plain top-level window and take the keyboard focus, and ask a window
// to close as a window manager does.
#pragma once

#include <X11/Xlib.h>

// The display, or nullptr with "no X display" written to standard error.
Display* OpenDisplay();

// A window with no window manager's help: created at x, y with the given
// size and name (none when nullptr), listening for events and for its own
// mapping, mapped, and holding the keyboard focus once this returns.
Window MapFocusedWindow(Display* display, int x, int y, unsigned width, unsigned height,
                        long events, const char* name = nullptr);

// The close message a window manager sends a window when the user clicks its
// close box (WM_DELETE_WINDOW), ready for XSendEvent.
XEvent CloseRequest(Display* display, Window window);
