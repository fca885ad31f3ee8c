// A plain Xlib program of the tester's own that takes the keyboard focus and
// keeps on disk the text of the keys it is sent, as programs written straight
// on Xlib read them: the keysym from XLookupString with the event's modifier
// state (so Shift, Caps Lock and the group count), the keyboard map refreshed
// on MappingNotify, and the keysym's character from the keysym table. Return
// is a line break; a key that gives no character is stored as U+FFFD, so that
// a lost character shows.
//
// Usage: ulvex-e2e-xlib-field <output file>
//
// The file is written empty once the window is mapped, then replaced whole
// each time the program has read every key waiting. With ULVEX_E2E_KEY_LOG
// set, each key press is also written to standard error: keycode, modifier
// state, keysym.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <xkbcommon/xkbcommon.h>

#include "tests/support/x11/PlainWindow.h"
#include "text/Utf8Sequence.h"

namespace {

void Store(const std::string& path, const std::string& text) {
    const std::string partial = path + ".part";
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr) {
        return;
    }
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    std::rename(partial.c_str(), path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const bool logKeys = std::getenv("ULVEX_E2E_KEY_LOG") != nullptr;
    Display* display = OpenDisplay();
    if (display == nullptr) {
        return 1;
    }
    MapFocusedWindow(display, 0, 0, 300, 100, KeyPressMask, "ulvex e2e focus field");
    std::string text;
    Store(path, text);

    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
        } else if (event.type == KeyPress) {
            char bytes[32];
            KeySym keysym = NoSymbol;
            XLookupString(&event.xkey, bytes, sizeof bytes, &keysym, nullptr);
            if (logKeys) {
                std::fprintf(stderr, "key %u state %#x keysym %#lx\n", event.xkey.keycode,
                             event.xkey.state, keysym);
            }
            if (keysym == NoSymbol || !IsModifierKey(keysym)) {
                const char32_t c = keysym == XK_Return
                                       ? U'\n'
                                       : xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(keysym));
                AppendUtf8(text, c != 0 ? c : U'\uFFFD');
            }
        }
        if (XPending(display) == 0) {
            Store(path, text);
        }
    }
}
