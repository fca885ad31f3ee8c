#!/usr/bin/env python3
"""Scans typed on a Wayland desktop arrive exactly as sent, whatever the
user's keyboard is doing, and leave it as the user had it.

A headless sway runs the session, with XWayland; the program types through
the compositor's virtual keyboard. A headless compositor has no keyboard of
its own, so the user's is one of the test's (ulvex-e2e-wl-user-keyboard): a
second keyboard on the seat, with a layout of the user's, whose keys the
test presses. Each client in turn takes the focus (the tests' Qt field, GTK 3
and GTK 4 entries natively, a GTK 3 entry, the Qt field, a plain Xlib program,
and a text area of a page of the test's own in Chromium and in Firefox, or a
form field of it whose Return submits, under XWayland) and is fed the same
scans (ASCII with doubled letters, accents, Cyrillic, Greek, CJK, half-width
katakana, each ending in Return, then 1,000 mixed characters in scans of 50)
in each of the user's keyboard states:

  plain   a US layout
  caps    Caps Lock on
  shift   the user holds Shift while the scans arrive
  de      a German layout
  altgr   the German layout, with AltGr held while the scans arrive
  us-ru   US and Russian layouts, the Russian one locked

Before and after the scans the user presses three keys of theirs (A, Y and
1 on a US keyboard): they must give what that state gives (`AY!` with Shift
held, `фн1` on the Russian layout, `az1` on the German one, `æ←¹` with AltGr)
both times, so the user's locks, held key and layout are in force again once
typing stops. The program runs as the session's user, with XWayland's display,
as on a desktop.
With --busy, two processes keep both cores busy throughout.

Usage: wayland_keyboard_states_test.py --program PATH --focus-field PATH
           --user-keyboard PATH --xlib-field PATH [--busy]
           [--client NAME ...] [--state NAME ...]
"""

import argparse
import os
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (Failure, bring_up_loopback, busy_cores, fail_after, log,  # noqa: E402
                         run_scenario)
from browser_field import COMMANDS  # noqa: E402
from scan_texts import STATE_SCANS as SCANS, in_scans, mixed_text  # noqa: E402
from wayland_browser_field import XWaylandBrowserField  # noqa: E402
from wayland_session import (LOOPBACK, PORT, HeadlessSway, client_field,  # noqa: E402
                             missing_tools, xwayland_field)

SETTINGS = {"app_Startup": 8, "app_Keyboard_Output": 1, "app_Encoding": 3}
TYPING_TIMEOUT_S = 60

MIXED_SCANS = in_scans(mixed_text(1000, seed=21), 50)

# Evdev codes of the user's keys.
KEY_1, KEY_ENTER, KEY_Y, KEY_A = 2, 28, 21, 30
KEY_LEFTSHIFT, KEY_CAPSLOCK, KEY_RIGHTALT = 42, 58, 100
PROBE_KEYS = (KEY_A, KEY_Y, KEY_1)
# Each state: the user's layouts, and what the probe keys give in it.
STATES = {
    "plain": ("us", "ay1"),
    "caps": ("us", "AY1"),
    "shift": ("us", "AY!"),
    "de": ("de", "az1"),
    "altgr": ("de", "æ←¹"),
    "us-ru": ("us,ru", "фн1"),
}
# The browser clients: a browser, and a text area or a form field whose
# Return submits the form.
BROWSERS = {"chromium-xwayland": ("chromium", "area"), "firefox-xwayland": ("firefox", "area"),
            "chromium-form-xwayland": ("chromium", "form"),
            "firefox-form-xwayland": ("firefox", "form")}
CLIENTS = ("qt", "gtk3", "gtk4", "gtk3-xwayland", "qt-xwayland", "xlib-xwayland", *BROWSERS)


class UserKeyboard:
    """The user's keyboard: ulvex-e2e-wl-user-keyboard, driven line by line."""

    def __init__(self, session, program, layout):
        env = session.client_env("user-keyboard")
        self.process = subprocess.Popen([program, layout], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, env=env, text=True)
        self.answer("its start")

    def answer(self, what):
        line = self.process.stdout.readline().strip()
        if line != "ok":
            raise Failure(f"the user's keyboard failed at {what}: {line!r}")
        return line

    def command(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        return self.answer(line)

    def tap(self, *keys):
        for key in keys:
            self.command(f"tap {key}")

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


def xlib_field(session, program):
    """The plain Xlib field under XWayland, run as the compositor's user as
    the GTK 3 one is. ULVEX_E2E_KEY_LOG in the test's environment passes on,
    for a look at each key the program read."""
    return xwayland_field(session, "xlib-field", lambda path: [program, path])


class Desk:
    def __init__(self, args, workdir):
        self.args = args
        self.workdir = workdir
        self.session = HeadlessSway(workdir, xwayland=any("xwayland" in c for c in args.clients))
        self.program = None
        self.device = None
        self.hogs = []

    def start(self):
        bring_up_loopback()
        self.session.start()
        self.program = self.session.start_program(self.args.program, SETTINGS)
        self.device = socket.create_connection((LOOPBACK, PORT), timeout=5)
        if self.args.busy:
            self.hogs = busy_cores()

    def field(self, client):
        if client == "xlib-xwayland":
            return xlib_field(self.session, self.args.xlib_field)
        if client in BROWSERS:
            return XWaylandBrowserField(self.session, *BROWSERS[client])
        return client_field(self.session, client, self.args.focus_field)

    def run_case(self, client, field, state):
        layout, probe = STATES[state]
        user = UserKeyboard(self.session, self.args.user_keyboard, layout)
        try:
            if state == "caps":
                user.tap(KEY_CAPSLOCK)
            elif state == "shift":
                user.command(f"press {KEY_LEFTSHIFT}")
            elif state == "altgr":
                user.command(f"press {KEY_RIGHTALT}")
            elif state == "us-ru":
                user.command("lock-group 1")
            expected = field.text() + probe
            user.tap(*PROBE_KEYS)
            field.expect(expected, 10, settle_s=0)

            started = time.monotonic()
            for scan in SCANS + MIXED_SCANS:
                self.device.sendall((scan + "\r").encode("utf-8"))
                expected += scan + "\n"
            field.expect(expected, TYPING_TIMEOUT_S)
            log(f"{client}, {state}: {len(SCANS) + len(MIXED_SCANS)} scans exact in "
                f"{time.monotonic() - started:.2f} s")

            # The user's keys give what they gave before: their state is
            # theirs again. A held key is still held, never pressed again.
            user.tap(*PROBE_KEYS)
            expected += probe
            field.expect(expected, 10, settle_s=0)
            if state == "caps":
                user.tap(KEY_CAPSLOCK)
            elif state == "shift":
                user.command(f"release {KEY_LEFTSHIFT}")
            elif state == "altgr":
                user.command(f"release {KEY_RIGHTALT}")
            # Back to plain for the next case: a Return, so a field that
            # holds one scan at a time starts empty.
            user.tap(KEY_ENTER)
            field.expect(expected + "\n", 10, settle_s=0)
        finally:
            user.close()

    def stop(self):
        for hog in self.hogs:
            hog.kill()
        if self.device:
            self.device.close()
        self.session.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--focus-field", required=True)
    parser.add_argument("--user-keyboard", required=True)
    parser.add_argument("--xlib-field", required=True)
    parser.add_argument("--busy", action="store_true")
    parser.add_argument("--client", action="append", choices=CLIENTS, dest="clients")
    parser.add_argument("--state", action="append", choices=tuple(STATES), dest="states")
    parser.add_argument("--inside-namespace", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    args.clients = args.clients or list(CLIENTS)
    args.states = args.states or list(STATES)

    if not args.inside_namespace:
        # A network namespace of our own with loopback alone. Not a user
        # namespace: sway runs as nobody, which only real root can become.
        argv = ["unshare", "-n", sys.executable, os.path.abspath(__file__), "--inside-namespace"]
        for option in ("program", "focus_field", "user_keyboard", "xlib_field"):
            argv += [f"--{option.replace('_', '-')}", os.path.abspath(getattr(args, option))]
        argv += ["--busy"] if args.busy else []
        for client in args.clients:
            argv += ["--client", client]
        for state in args.states:
            argv += ["--state", state]
        os.execvp(argv[0], argv)

    missing = missing_tools("swaymsg", "ip", "Xwayland", *(
        COMMANDS[BROWSERS[client][0]] for client in args.clients if client in BROWSERS))
    if missing:
        print(f"FAIL: not installed: {missing}", flush=True)
        return 1

    fail_after(60 + 60 * len(args.clients) * len(args.states), "the whole run took too long")
    workdir = tempfile.mkdtemp(prefix="ulvex-wl-states-")
    desk = Desk(args, workdir)
    log(f"clients {args.clients}, states {args.states}" +
        (", both cores busy" if args.busy else ""))

    def run():
        desk.start()
        for client in args.clients:
            field = desk.field(client)
            field.start()
            try:
                for state in args.states:
                    desk.run_case(client, field, state)
            finally:
                field.stop()
    return run_scenario(workdir, run, desk.stop, lambda: print(desk.session.logs(), flush=True))


if __name__ == "__main__":
    sys.exit(main())
