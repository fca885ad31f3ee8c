#!/usr/bin/env python3
"""Nothing is typed while the session is locked.

The program runs on a virtual X server, in a network namespace that has only
loopback, with keyboard output on and the server started by itself, on a
session bus of the test's own (which also stands for the system bus), where
a screen saver of the test's own says whether it is active. A device sends a
scan while the screen saver is active: nothing reaches the focused field,
the user is told in a box that leaves the field the focus, and a scan sent
once the screen saver is gone is typed.

Usage: keyboard_locked_test.py --program PATH --focus-field PATH
"""

import os
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (Failure, expect_running, expect_text, log, program_home,  # noqa: E402
                         read_text, run_scenario, spawn_logged, start_xvfb, stop_processes,
                         wait_for, wait_until_accepting, x11_env)
from x_tools import run_x_tool  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
FAKE_SESSION_LOCK = os.path.join(HERE, "..", "platform", "keyboard", "fake_session_lock.py")
LOOPBACK = "127.0.0.1"
PORT = 8080
FIELD_TITLE = "ulvex e2e focus field"
# Long enough for a scan to have been typed had it been.
QUIET_S = 1.5


def run(program, focus_field):
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True, timeout=10)
    workdir = tempfile.mkdtemp(prefix="ulvex-locked-")
    children = []

    def spawn(name, argv, env):
        process = spawn_logged(os.path.join(workdir, f"{name}.log"), argv, env, append=True)
        children.append(process)
        return process

    def scenario():
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, text=True)
        children.append(bus)
        address = bus.stdout.readline().strip()
        xvfb, display = start_xvfb(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        children.append(xvfb)
        env = dict(x11_env(display), DBUS_SESSION_BUS_ADDRESS=address,
                   DBUS_SYSTEM_BUS_ADDRESS=address,
                   **program_home(workdir, {"app_Startup": 8, "app_Keyboard_Output": 1}))

        def x(*argv):
            return run_x_tool(env, argv)

        def screen_saver(active):
            saver = spawn("screen-saver", [FAKE_SESSION_LOCK, "--saver", "freedesktop",
                                           "--active", active], env)
            wait_for("the screen saver", 10, lambda: subprocess.run(
                ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                 "/org/freedesktop/DBus", "org.freedesktop.DBus.GetNameOwner",
                 "string:org.ulvex.test.SessionLockReady"], env=env,
                capture_output=True).returncode == 0)
            return saver

        saver = screen_saver("yes")
        server = spawn("ulvex-tcp-server", [program], env)

        wait_until_accepting(LOOPBACK, PORT, 20, lambda: expect_running(server))
        main_windows = wait_for("the main window", 10, lambda: x(
            "xdotool", "search", "--onlyvisible", "--class", "^ulvex-tcp-server$")).split()
        typed_path = os.path.join(workdir, "typed.txt")
        spawn("focus-field", [focus_field, typed_path, "10", "500", "600", "200"], env)
        field = wait_for("the focus field", 15, lambda: x(
            "xdotool", "search", "--onlyvisible", "--name", f"^{FIELD_TITLE}$")).split()[0]
        x("xdotool", "windowfocus", "--sync", field)

        def typed():
            return read_text(typed_path)
        device = socket.create_connection((LOOPBACK, PORT), timeout=5)
        try:
            device.sendall(b"LOCKED1\r")
            time.sleep(QUIET_S)
            if typed():
                raise Failure(f"typed while the session is locked: {typed()!r}")
            log("nothing typed while the session is locked")

            def notice():
                found = x("xdotool", "search", "--onlyvisible", "--class",
                          "^ulvex-tcp-server$") or ""
                return [w for w in found.split() if w not in main_windows]
            wait_for("the notice", 10, notice)
            if (x("xdotool", "getwindowfocus") or "").strip() != field:
                raise Failure("the notice took the focus from the field")
            log("the user is told, and the field keeps the focus")

            saver.terminate()
            saver.wait(timeout=10)
            screen_saver("no")
            device.sendall(b"OPEN2\r")
            expect_text(typed, "OPEN2\n", 20, 0.5)
            log("typed again once the session is unlocked")
        finally:
            device.close()

    def dump_logs():
        for name in ("ulvex-tcp-server", "screen-saver"):
            path = os.path.join(workdir, f"{name}.log")
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    print(f"--- {name} ---\n{f.read()[-3000:]}", flush=True)

    if run_scenario(workdir, scenario, lambda: stop_processes(children), dump_logs) != 0:
        raise Failure("see above")


if __name__ == "__main__":
    import argparse
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--focus-field", required=True)
    parser.add_argument("--in-namespace", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if not args.in_namespace:
        sys.exit(subprocess.run(["unshare", "-rn", sys.executable, os.path.abspath(__file__),
                                 "--program", os.path.abspath(args.program),
                                 "--focus-field", os.path.abspath(args.focus_field),
                                 "--in-namespace"], timeout=120).returncode)
    try:
        run(args.program, args.focus_field)
    except Failure as failure:
        print(f"FAIL: {failure}", flush=True)
        sys.exit(1)
    print("PASS", flush=True)
