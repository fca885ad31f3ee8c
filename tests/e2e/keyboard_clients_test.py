#!/usr/bin/env python3
"""Scans typed into other programs' fields arrive exactly as sent, whatever
the user's keyboard is doing.

The program runs on a virtual X server, in a network namespace that has only
loopback, with keyboard output on and the server started by itself; a device
connects and sends scans. Each real client in turn takes the focus (a GTK 3
entry, a GTK 4 entry, whose Return submits the form, a Qt text field, xterm,
a text area and a form field whose Return submits it in Chromium and in
Firefox, and a LibreOffice Calc sheet with the office's plain X11 and its
GTK 3 interface) and is fed the same scans (ASCII with doubled letters, accents,
Cyrillic, Greek, CJK, half-width katakana, 1,000 mixed characters) in each
of the user's keyboard states:

  plain       a US layout
  caps        Caps Lock on
  shift       the user holds Shift while the scans arrive
  de          a German layout
  us-ru       US and Russian layouts, the Russian one locked
  relayout    the layout changed to German right after a scan
  no-spare    no keycode left without a symbol: what the layout lacks is
              left out with a notice that takes no focus, the rest is typed

After each state, the locks, the held keys and the locked group must be as
the user left them. With --busy, two processes keep both cores busy
throughout.

Usage: keyboard_clients_test.py --program PATH --focus-field PATH --xprobe PATH
                                [--busy] [--client NAME ...] [--state NAME ...]
"""

import argparse
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_field import COMMANDS as BROWSER_COMMANDS  # noqa: E402
from keyboard_clients import FIELDS  # noqa: E402
from e2e_support import (Failure, busy_cores, expect_running, expect_text, fail_after,  # noqa: E402
                         log, run_scenario, spawn_logged, start_x_session, stop_processes,
                         wait_for, wait_until_accepting, write_settings)
from scan_texts import STATE_SCANS as SCANS  # noqa: E402
from x_tools import give_focus, run_x_tool  # noqa: E402

LOOPBACK = "127.0.0.1"
PORT = 8080


def mixed_lines():
    """1,000 characters in lines of 50: runs of ASCII and of CJK."""
    ascii_set = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-/"
    seed, count, lines = 7, 0, []
    while count < 1000:
        line = ""
        while len(line) < 50 and count < 1000:
            seed = (seed * 1664525 + 1013904223) % 2**32
            cjk = (seed >> 9) % 2 == 0
            for _ in range(1 + (seed >> 12) % 6):
                if len(line) == 50 or count == 1000:
                    break
                seed = (seed * 1664525 + 1013904223) % 2**32
                line += (chr(0x4E00 + 7 * ((seed >> 8) % 300)) if cjk
                         else ascii_set[(seed >> 8) % len(ascii_set)])
                count += 1
        lines.append(line)
    return lines


MIXED = mixed_lines()
STATES = ("plain", "caps", "shift", "de", "us-ru", "relayout", "no-spare")
CLIENTS = tuple(FIELDS)
# What each client needs beyond the X tools.
CLIENT_TOOLS = {"xterm": "xterm", **BROWSER_COMMANDS, "libreoffice": "soffice"}


class Desk:
    def __init__(self, args, workdir):
        self.args = args
        self.workdir = workdir
        self.children = []
        self.hogs = []
        self.env = None
        self.device = None

    def spawn(self, name, argv, env=None):
        process = spawn_logged(os.path.join(self.workdir, f"{name}.log"), argv, env or self.env,
                               append=True)
        self.children.append(process)
        return process

    def x(self, *argv, check=False):
        return run_x_tool(self.env, argv, timeout_s=20, check=check)

    def start(self):
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True, timeout=10)
        xvfb, env = start_x_session(self.workdir, self.workdir, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        self.children.append(xvfb)
        self.env = dict(env, LANG="C.UTF-8", LC_ALL="C.UTF-8", NO_AT_BRIDGE="1",
                        GDK_BACKEND="x11")
        self.x("setxkbmap", "us", check=True)
        write_settings(os.path.join(self.workdir, "config"),
                       {"app_Startup": 8, "app_Keyboard_Output": 1, "app_Encoding": 3})
        self.program = self.spawn("ulvex-tcp-server", [self.args.program])
        wait_until_accepting(LOOPBACK, PORT, 20, lambda: expect_running(self.program))
        self.main_window = wait_for("the main window", 10, lambda: self.x(
            "xdotool", "search", "--onlyvisible", "--class", "^ulvex-tcp-server$")).split()
        self.device = socket.create_connection((LOOPBACK, PORT), timeout=5)
        if self.args.busy:
            self.hogs = busy_cores()

    # --- the clients ------------------------------------------------------

    def focus(self, what, title):
        """Gives the focus to the window whose name matches title; returns it."""
        window = wait_for(f"the {what} window", 60, lambda: self.x(
            "xdotool", "search", "--onlyvisible", "--name", title)).split()[0]
        give_focus(self.x, window, f"{what} window")
        time.sleep(0.3)
        return window

    # --- the user's keyboard ----------------------------------------------

    def state(self):
        return dict(item.split("=", 1) for item in self.x(self.args.xprobe, "state").split())

    def expect_state(self, **expected):
        state = self.state()
        for key, value in expected.items():
            if key == "down":
                if value not in state["down"].split(","):
                    raise Failure(f"keycode {value} is no longer held: {state}")
            elif state[key] != value:
                raise Failure(f"the keyboard's {key} is {state[key]}, expected {value}")

    def fill_spare_keycodes(self):
        """Gives every keycode without a symbol one, as a keyboard with
        every key in use would have it."""
        table = self.x("xmodmap", "-pke", check=True)
        empty = [line.split()[1] for line in table.splitlines()
                 if line.startswith("keycode") and line.rstrip().endswith("=")]
        expressions = []
        for keycode in empty:
            expressions += ["-e", f"keycode {keycode} = F35"]
        self.x("xmodmap", *expressions, check=True)
        return len(empty)

    # --- the scans ----------------------------------------------------------

    def send(self, text):
        self.device.sendall(text.encode("utf-8"))

    def scans(self, read, state):
        """Sends the scans in this state; returns what must arrive."""
        expected = ""
        if state == "no-spare":
            self.send("AB中CD\r")
            return "ABCD\n"
        if state == "relayout":
            self.send("ÀÖ中文\r")
            expect_text(read, "ÀÖ中文\n", 20, 0)
            self.x("setxkbmap", "de", check=True)
            self.send("zyZY-@ ü 中\r")
            return "ÀÖ中文\nzyZY-@ ü 中\n"
        for scan in SCANS:
            self.send(scan + "\r")
            expected += scan + "\n"
        for line in MIXED:
            self.send(line + "\r\n")
            expected += line + "\n"
        return expected

    def run_case(self, field, state):
        client = field.name
        read, window = field.begin()
        before = self.state()
        held = None
        if state == "caps":
            self.x("xdotool", "key", "Caps_Lock", check=True)
        elif state == "shift":
            self.x("xdotool", "keydown", "Shift_L", check=True)
            held = next(k for k in self.state()["down"].split(",") if k)
        elif state == "de":
            self.x("setxkbmap", "de", check=True)
        elif state == "us-ru":
            self.x("setxkbmap", "us,ru", check=True)
            self.x(self.args.xprobe, "lock-group", "1", check=True)
        elif state == "no-spare":
            log(f"{self.fill_spare_keycodes()} keycodes given a symbol")
        user = self.state()
        started = time.monotonic()
        expected = self.scans(read, state)
        expect_text(read, expected, 60, 0.5)
        log(f"{client}, {state}: {len(expected)} characters exact in "
            f"{time.monotonic() - started:.2f} s")

        # The keyboard is the user's again, as they left it.
        after = self.state()
        if state == "shift":
            self.expect_state(down=held)
        if {k: after[k] for k in ("group", "locked", "latched", "base")} != \
                {k: user[k] for k in ("group", "locked", "latched", "base")}:
            raise Failure(f"{client}, {state}: the keyboard was {user}, after typing {after}")
        if state == "no-spare":
            self.expect_notice(window)
        # Back to the start for the next case.
        if state == "caps":
            self.x("xdotool", "key", "Caps_Lock", check=True)
        elif state == "shift":
            self.x("xdotool", "keyup", "Shift_L", check=True)
        self.x("setxkbmap", "us", check=True)
        self.x(self.args.xprobe, "lock-group", "0", check=True)
        if self.state()["locked"] != before["locked"]:
            raise Failure(f"the locks could not be put back: {self.state()}")
        field.end()

    def expect_notice(self, field):
        """The notice is shown, and the field kept the focus."""
        def notice():
            found = self.x("xdotool", "search", "--onlyvisible", "--class",
                           "^ulvex-tcp-server$") or ""
            return [w for w in found.split() if w not in self.main_window]
        wait_for("the notice", 10, notice)
        focus = (self.x("xdotool", "getwindowfocus") or "").strip()
        if focus != field:
            raise Failure(f"the notice took the focus from the field ({focus} != {field})")
        log("the notice is shown and the field keeps the focus")

    def stop(self):
        for hog in self.hogs:
            hog.kill()
        if self.device:
            self.device.close()
        stop_processes(self.children)

    def dump_logs(self):
        for name in ("ulvex-tcp-server", *CLIENTS):
            path = os.path.join(self.workdir, f"{name}.log")
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    text = f.read().strip()
                if text:
                    print(f"--- {name} output ---\n{text[-3000:]}", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--focus-field", required=True)
    parser.add_argument("--xprobe", required=True)
    parser.add_argument("--busy", action="store_true")
    parser.add_argument("--client", action="append", choices=CLIENTS)
    parser.add_argument("--state", action="append", choices=STATES)
    parser.add_argument("--inside-namespace", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if not args.inside_namespace:
        # As root, a network namespace alone: in a user namespace of its own
        # xterm cannot hand its terminal to the tty group, and ends.
        argv = ["unshare", "-n" if os.geteuid() == 0 else "-rn", sys.executable,
                os.path.abspath(__file__), "--inside-namespace",
                "--program", os.path.abspath(args.program),
                "--focus-field", os.path.abspath(args.focus_field),
                "--xprobe", os.path.abspath(args.xprobe)]
        argv += ["--busy"] if args.busy else []
        for client in args.client or []:
            argv += ["--client", client]
        for state in args.state or []:
            argv += ["--state", state]
        os.execvp(argv[0], argv)
    clients = args.client or list(CLIENTS)
    states = args.state or list(STATES)
    needed = [CLIENT_TOOLS[c.split("-")[0]] for c in clients if c.split("-")[0] in CLIENT_TOOLS]
    for tool in ("Xvfb", "xdotool", "setxkbmap", "xmodmap", "ip", *needed):
        if shutil.which(tool) is None:
            print(f"FAIL: {tool} is not installed", flush=True)
            return 1

    fail_after(60 + 40 * len(clients) * len(states), "the whole run took too long")
    workdir = tempfile.mkdtemp(prefix="ulvex-clients-")
    desk = Desk(args, workdir)
    log(f"clients {clients}, states {states}" + (", both cores busy" if args.busy else ""))

    def run():
        desk.start()
        for client in clients:
            field = FIELDS[client](desk, client)
            try:
                for state in states:
                    desk.run_case(field, state)
            finally:
                field.stop()
    return run_scenario(workdir, run, desk.stop, desk.dump_logs)


if __name__ == "__main__":
    sys.exit(main())
