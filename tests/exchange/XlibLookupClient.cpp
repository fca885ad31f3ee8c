// A plain Xlib program that takes the keyboard focus and writes each key it
// is sent to standard output, as UTF-8, looked up the way ordinary Xlib
// programs do: the keysym from XLookupString, with the keyboard map
// refreshed on MappingNotify. Return is a line break; a key that reads as no
// symbol or as one that is no character is written as U+FFFD, so that a
// lost character shows.
//
// Writes "ready" and a line break once it has the focus and its keyboard map.
//
// Xlib fetches the keyboard map at a program's first key lookup and asks to be
// told of changes in a request that waits in its output buffer until it next
// waits for events; a map change in between never reaches it. A program that
// falls behind at its very first keys would read them with a map that misses
// such changes. This client, like one that has handled keys before, looks a key
// up and flushes that request before it reports ready.
//
//   xlib_lookup_client [lag-ms [return-ms]]
//
// With lag-ms, it sleeps that long before it looks up each key press: a
// client that falls behind the keys it is sent.
//
// With return-ms, it behaves as an office program's plain X11 interface
// does: it leaves MappingNotify to Xlib's own refresh, looks up releases as
// well, and after each Return makes a round trip to the server and then
// works that long (a spreadsheet storing its cell). Xlib reads the events
// that came before the round trip's answer, map notices included, while the
// keys before them still wait to be looked up.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/x11/PlainWindow.h"
#include "text/Utf8Sequence.h"

namespace {

// The character a keysym stands for, or 0 for none.
char32_t CharacterOf(KeySym keysym) {
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
        return char32_t(keysym);
    }
    if (keysym >= 0x01000000 && keysym <= 0x0110FFFF) {
        return char32_t(keysym - 0x01000000);
    }
    if (keysym == XK_Return) {
        return U'\n';
    }
    return 0;
}

bool IsModifier(KeySym keysym) {
    return IsModifierKey(keysym) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int lagMs = argc > 1 ? std::atoi(argv[1]) : 0;
    const int returnMs = argc > 2 ? std::atoi(argv[2]) : 0;
    Display* display = OpenDisplay();
    if (!display) {
        return 1;
    }
    MapFocusedWindow(display, 0, 0, 200, 100, KeyPressMask | (returnMs > 0 ? KeyReleaseMask : 0));
    XkbKeycodeToKeysym(display, 8, 0, 0);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);

    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == MappingNotify) {
            if (returnMs == 0) {
                XRefreshKeyboardMapping(&event.xmapping);
            }
            continue;
        }
        if (event.type == KeyRelease) {
            KeySym ignored = NoSymbol;
            XLookupString(&event.xkey, nullptr, 0, &ignored, nullptr);
            continue;
        }
        if (event.type != KeyPress) {
            continue;
        }
        if (lagMs > 0) {
            usleep(useconds_t(lagMs) * 1000);
        }
        char text[32];
        KeySym keysym = NoSymbol;
        XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
        if (keysym != NoSymbol && IsModifier(keysym)) {
            continue;
        }
        const char32_t c = CharacterOf(keysym);
        std::string out;
        AppendUtf8(out, c != 0 ? c : U'\uFFFD');
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
        if (c == U'\n') {
            XSync(display, False);
            usleep(useconds_t(returnMs) * 1000);
        }
    }
}
