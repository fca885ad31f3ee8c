#!/usr/bin/env python3
"""The built program on a Wayland desktop, driven from outside as a user and
a scanner would.

A headless sway runs the session; the program starts in it as on a user's
desktop (Qt finds the Wayland platform by itself), in a network namespace
that has only loopback, with settings that start the server and turn
keyboard output on, in UTF-8. The program's window must be a native Wayland
window. A text field of the test's own takes the focus: the Qt field, a GTK 3
or GTK 4 entry natively, or a GTK 3 entry under XWayland. A device sends a
one-character scan and an EAN-13, each ending in Return, a scan with CJK,
accents and half-width katakana, then 1,000 and 2,000 mixed characters with
more distinct ones than one keymap holds, in scans of 50 each ending in
Return; the field must come to hold
exactly that text each time. The GTK 3 entry under XWayland stops reading for
a few seconds in the middle of each mixed text, as a program does that gets
no processor time; there the program runs as the session's user, with
XWayland's display, as on a desktop. With the Qt field, the window is then closed
while a long CJK text is being typed: the program must be gone within a
second, and what reached the field must be how that text begins.

Usage: wayland_black_box_test.py --program PATH --focus-field PATH
           [--client qt|gtk3|gtk4|gtk3-xwayland]
"""

import argparse
import os
import signal
import socket
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (Failure, bring_up_loopback, expect_running, fail_after,  # noqa: E402
                         log, run_scenario, wait_for)
from scan_texts import in_scans, mixed_text  # noqa: E402
from wayland_session import (CLIENTS, LOOPBACK, PORT, HeadlessSway, client_field,  # noqa: E402
                             missing_tools)

MAIN_WINDOW_TITLE = "Ulvex TCP Server"
# Server started two seconds after start, keyboard output on, UTF-8.
SETTINGS = {"app_Startup": 8, "app_Keyboard_Output": 1, "app_Encoding": 3}
OVERALL_TIMEOUT_S = 150
TYPING_TIMEOUT_S = 40

# What each device sends, and what the field must then hold: CR is the
# Enter key, LF types nothing.
SCANS = [
    ("7\r\n", "7\n"),
    ("4006381333931\r", "4006381333931\n"),
    ("扫描结果：Crème brûlée à la café, ﾊﾝｶｸ ｶﾀｶﾅ 12345\r\n",
     "扫描结果：Crème brûlée à la café, ﾊﾝｶｸ ｶﾀｶﾅ 12345\n"),
]
MIXED_LENGTHS = (1000, 2000)
# The mixed text comes as scans of this many characters, each ending in
# Return, as a field for scans holds one at a time: a GTK entry slows down
# with every thousand characters it holds.
MIXED_SCAN_LENGTH = 50
# Thousands of distinct characters: typing them takes many keymaps, each
# after a settle, far longer than the program may take to end.
BACKLOG = "".join(chr(0x4E00 + (i * 7) % 20000) for i in range(6000))
# The X field under XWayland stops reading this long, this many characters
# into each mixed text: longer than a keycode is kept for a client that
# reads slowly.
STALL_S = 4
STALL_AFTER = 400
# The process must be gone this long after its window is closed.
END_S = 1.0
# Once it is gone, keys it sent before may still be on their way to the field.
WATCH_S = 2.0


class Scenario:
    def __init__(self, program, focus_field, client, workdir):
        self.program_path = program
        self.client_name = client
        self.workdir = workdir
        self.session = HeadlessSway(workdir, xwayland="xwayland" in client)
        self.field = client_field(self.session, client, focus_field)
        self.program = None
        self.client = None

    def run(self):
        bring_up_loopback()
        self.session.start()
        log("sway runs")
        self.program = self.session.start_program(self.program_path, SETTINGS)
        windows = self.session.windows()
        if not any(shell == "xdg_shell" and title == MAIN_WINDOW_TITLE
                   for shell, title, _ in windows):
            raise Failure(f"no native Wayland window {MAIN_WINDOW_TITLE!r}: {windows}")
        log("the main window is a native Wayland window")

        self.field.start()
        log(f"the {self.client_name} field has the focus")

        self.client = socket.create_connection((LOOPBACK, PORT), timeout=5)
        expected = ""
        for sent, typed in SCANS:
            self.client.sendall(sent.encode("utf-8"))
            expected += typed
            self.field.expect(expected, TYPING_TIMEOUT_S)
            log(f"typed {typed!r}")
        for length in MIXED_LENGTHS:
            text = mixed_text(length, seed=length)
            scans = in_scans(text, MIXED_SCAN_LENGTH)
            started = time.monotonic()
            typed_before = len(self.field.text())
            self.client.sendall("".join(scan + "\r" for scan in scans).encode("utf-8"))
            expected += "".join(scan + "\n" for scan in scans)
            if self.client_name == "gtk3-xwayland":
                self.stall_field(typed_before)
            self.field.expect(expected, TYPING_TIMEOUT_S)
            log(f"typed {length:,} mixed characters in {len(scans)} scans, held exactly by the field "
                f"{time.monotonic() - started:.2f} s after sending")
        expect_running(self.program)
        if self.client_name == "qt":
            self.close_while_typing()

    def stall_field(self, typed_before):
        """The field reads nothing for a while in the middle of a long text,
        as a program does that gets no processor time on a busy machine: it
        falls further behind than any fixed wait allows for."""
        wait_for("typing the mixed text to begin", TYPING_TIMEOUT_S,
                 lambda: len(self.field.text()) >= typed_before + STALL_AFTER, interval_s=0.02)
        self.field.process.send_signal(signal.SIGSTOP)
        time.sleep(STALL_S)
        self.field.process.send_signal(signal.SIGCONT)
        log(f"the field stopped reading for {STALL_S} s after {STALL_AFTER} characters")

    def close_while_typing(self):
        typed_before = len(self.field.text())
        self.client.sendall(BACKLOG.encode("utf-8"))
        wait_for("typing the long text to begin", TYPING_TIMEOUT_S,
                 lambda: len(self.field.text()) >= typed_before + 10, interval_s=0.02)
        # What the close box does, asked of the compositor.
        if self.session.swaymsg(f'[title="^{MAIN_WINDOW_TITLE}$"]', "kill") is None:
            raise Failure("sway could not close the main window")
        closed = time.monotonic()
        wait_for("the program to end", END_S + 1, lambda: self.program.poll() is not None,
                 interval_s=0.02)
        ended = time.monotonic() - closed
        if ended > END_S or self.program.returncode != 0:
            raise Failure(f"the program ended with status {self.program.returncode} "
                          f"{ended:.2f} s after its window was closed")
        log(f"window closed while typing; the program ended {ended:.2f} s later")
        time.sleep(WATCH_S)
        final = self.field.text()[typed_before:]
        if not BACKLOG.startswith(final):
            raise Failure(f"the field got {final[:40]!r}..., which is not how the text begins")
        if len(final) >= len(BACKLOG) // 2:
            raise Failure(f"{len(final)} characters typed: the backlog was never large")
        log(f"{len(final)} characters of the long text typed, in order; "
            f"{len(BACKLOG) - len(final)} dropped")

    def stop(self):
        if self.client:
            self.client.close()
        self.session.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--focus-field", required=True)
    parser.add_argument("--client", choices=CLIENTS, default="qt")
    parser.add_argument("--inside-namespace", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()

    if not args.inside_namespace:
        # A network namespace of our own with loopback alone. Not a user
        # namespace: sway runs as nobody, which only real root can become.
        argv = ["unshare", "-n", sys.executable, os.path.abspath(__file__),
                "--inside-namespace", "--program", os.path.abspath(args.program),
                "--focus-field", os.path.abspath(args.focus_field), "--client", args.client]
        os.execvp(argv[0], argv)

    missing = missing_tools("swaymsg", "ip", *(("Xwayland",) if "xwayland" in args.client
                                               else ()))
    if missing:
        print(f"FAIL: not installed: {missing}", flush=True)
        return 1

    fail_after(OVERALL_TIMEOUT_S, f"the whole run took more than {OVERALL_TIMEOUT_S} s")
    workdir = tempfile.mkdtemp(prefix="ulvex-wl-e2e-")
    scenario = Scenario(args.program, args.focus_field, args.client, workdir)
    return run_scenario(workdir, scenario.run, scenario.stop,
                        lambda: print(scenario.session.logs(), flush=True))


if __name__ == "__main__":
    sys.exit(main())
