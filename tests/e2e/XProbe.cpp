// What a script needs to know of the X server's keyboard that the X tools do
// not tell: the server times of key presses and of now, so that a script can
// tell whether a key was pressed after it asked the program to end, and the
// keyboard's state.
//
//   ulvex-e2e-xprobe watch <output file>
//       Takes the keyboard focus and appends the server time of each key
//       press to the file, a line each; writes "ready" to standard output
//       once it holds the focus.
//   ulvex-e2e-xprobe now
//       Prints the server's time.
//   ulvex-e2e-xprobe await-gone <window>
//       Writes "ready" once it watches the window, and the server's time
//       once the window is unmapped or destroyed: when the program has
//       handled a request to end.
//   ulvex-e2e-xprobe state
//       Prints the locked group and the locked, latched and base modifiers,
//       and the keycodes that are down.
//   ulvex-e2e-xprobe lock-group <group>
//       Locks the group (0 is the first).
//   ulvex-e2e-xprobe close <window>
//       Sends the window the close message a window manager sends for its
//       close box, and prints the server's time just before.
//   ulvex-e2e-xprobe menu-last <x> <y> <button>
//       Clicks there, through XTest, to open a popup menu, then clicks the
//       menu's last item as soon as it shows, and prints the server's time
//       just before that click. Fast, so that the keys the program types
//       meanwhile do not pile up in its own menu.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/support/x11/PlainWindow.h"

namespace {

// A property change comes back with the server's time on it.
unsigned long ServerTime(Display* display) {
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    const Atom atom = XInternAtom(display, "ULVEX_E2E_NOW", False);
    XChangeProperty(display, window, atom, XA_STRING, 8, PropModeReplace, nullptr, 0);
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == PropertyNotify) {
            return event.xproperty.time;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Display* display = OpenDisplay();
    if (!display) {
        return 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "now") == 0) {
        std::printf("%lu\n", ServerTime(display));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "await-gone") == 0) {
        const Window window = std::strtoul(argv[2], nullptr, 0);
        XSelectInput(display, window, StructureNotifyMask);
        XSync(display, False);
        std::printf("ready\n");
        std::fflush(stdout);
        for (XEvent event;;) {
            XNextEvent(display, &event);
            if (event.type == UnmapNotify || event.type == DestroyNotify) {
                std::printf("%lu\n", ServerTime(display));
                return 0;
            }
        }
    }
    if (argc == 3 && std::strcmp(argv[1], "close") == 0) {
        const Window window = std::strtoul(argv[2], nullptr, 0);
        XEvent event = CloseRequest(display, window);
        std::printf("%lu\n", ServerTime(display));
        XSendEvent(display, window, False, NoEventMask, &event);
        XSync(display, False);
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "menu-last") == 0) {
        const unsigned button = unsigned(std::atoi(argv[4]));
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        XTestFakeMotionEvent(display, -1, std::atoi(argv[2]), std::atoi(argv[3]), CurrentTime);
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
        XSync(display, False);
        for (XEvent event;;) {
            XNextEvent(display, &event);
            if (event.type != MapNotify || !event.xmap.override_redirect) {
                continue;
            }
            XWindowAttributes menu{};
            if (!XGetWindowAttributes(display, event.xmap.window, &menu) || menu.height < 20) {
                continue;
            }
            XTestFakeMotionEvent(display, -1, menu.x + menu.width / 4, menu.y + menu.height - 8,
                                 CurrentTime);
            XSync(display, False);
            std::printf("%lu\n", ServerTime(display));
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
            XSync(display, False);
            return 0;
        }
    }
    if (argc == 2 && std::strcmp(argv[1], "state") == 0) {
        XkbStateRec state{};
        if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) {
            return 1;
        }
        std::printf("group=%d locked=%u latched=%u base=%u down=", state.locked_group,
                    state.locked_mods, state.latched_mods, state.base_mods);
        char keys[32];
        XQueryKeymap(display, keys);
        for (int keycode = 0; keycode < 256; ++keycode) {
            if ((keys[keycode / 8] >> (keycode % 8)) & 1) {
                std::printf("%d,", keycode);
            }
        }
        std::printf("\n");
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "lock-group") == 0) {
        XkbLockGroup(display, XkbUseCoreKbd, unsigned(std::atoi(argv[2])));
        XSync(display, False);
        return 0;
    }
    if (argc != 3 || std::strcmp(argv[1], "watch") != 0) {
        std::fprintf(stderr, "usage: %s watch <file> | now | state | lock-group <n>\n", argv[0]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[2], "w");
    if (!out) {
        return 1;
    }
    MapFocusedWindow(display, 600, 0, 100, 50, KeyPressMask);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == KeyPress) {
            std::fprintf(out, "%lu\n", event.xkey.time);
            if (XPending(display) == 0) {
                std::fflush(out);
            }
        }
    }
}
