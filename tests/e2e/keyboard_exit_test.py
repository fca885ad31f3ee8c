#!/usr/bin/env python3
"""Every way the program ends stops typing at once and gives the keyboard
back, while a long burst of scans is still being typed.

The program runs on a virtual X server with a tray, in a network namespace
that has only loopback, with keyboard output on and the server started by
itself. A device sends 60,000 characters, ASCII and CJK, and the program is asked to end while
it types them, with both cores kept busy:

  close-box   the window manager's close message
  menu-exit   Operate > Exit, clicked
  tray-exit   Exit in the tray icon's menu
  sigterm, sigint, sighup
              the signal, as a logout, Ctrl+C or a closed terminal sends it

Each run, the X server's own times of the key presses that reach a window of
the test's own must all lie within 50 ms of the moment the program handled
the request (its window, or its tray icon, went away); the process must be
gone within half a second of the request, with status 0; and the keyboard
map, the locked group and the modifiers must be as they were before the
program started. Both delays, from the request and from its handling, are
logged.

Usage: keyboard_exit_test.py --program PATH --xprobe PATH --way WAY [--runs N]
"""

import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (Failure, busy_cores, expect_running, fail_after, log,  # noqa: E402
                         run_scenario, spawn_logged, start_x_session, stop_processes, wait_for,
                         wait_until_accepting, write_settings)
from x_tools import TRAY_ICON_SIZE, run_x_tool, start_tray, tray_icon, window_geometry  # noqa: E402

LOOPBACK = "127.0.0.1"
PORT = 8080
MAIN_WINDOW_TITLE = "Ulvex TCP Server"
WAYS = ("close-box", "menu-exit", "tray-exit", "sigterm", "sigint", "sighup")
SIGNALS = {"sigterm": signal.SIGTERM, "sigint": signal.SIGINT, "sighup": signal.SIGHUP}

# No key may be pressed later than this after the request.
LAST_KEY_MS = 50
# The process must be gone this long after the request.
GONE_S = 0.5
# Keys still on their way to the test's window are read after this.
WATCH_S = 0.5


def burst():
    """60,000 characters: runs of ASCII and of CJK from 250 distinct, few
    enough that the spare keycodes hold them all and typing never waits."""
    seed = 21
    text = []
    while len(text) < 60000:
        seed = (seed * 1103515245 + 12345) % 2**31
        run = 1 + seed % 7
        if (seed >> 8) % 2:
            text += [chr(0x4E00 + (seed * 31 + i * 17) % 250) for i in range(run)]
        else:
            text += [chr(0x41 + (seed + i) % 26) for i in range(run)]
    return "".join(text[:60000])


BURST = burst().encode("utf-8")


class Desk:
    def __init__(self, args, workdir):
        self.args = args
        self.workdir = workdir
        self.children = []
        self.env = None
        self.program = None
        self.hogs = []

    def spawn(self, name, argv, env=None):
        process = spawn_logged(os.path.join(self.workdir, f"{name}.log"), argv, env or self.env,
                               append=True)
        self.children.append(process)
        return process

    def x(self, *argv):
        return run_x_tool(self.env, argv)

    def keyboard(self):
        """The whole keyboard map, and the locked group and modifiers with
        the keys that are down."""
        keymap = self.x("xkbcomp", "-xkb", self.env["DISPLAY"], "-")
        state = self.x(self.args.xprobe, "state")
        if keymap is None or state is None:
            raise Failure("the keyboard could not be read")
        return keymap, state.strip()

    def start(self):
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True, timeout=10)
        xvfb, self.env = start_x_session(self.workdir, self.workdir, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
        self.children.append(xvfb)
        # Exit from the tray: the window hidden into it at start.
        startup = 12 if self.args.way == "tray-exit" else 8
        write_settings(os.path.join(self.workdir, "config"),
                       {"app_Startup": startup, "app_Keyboard_Output": 1, "app_Encoding": 3})
        if self.args.way == "tray-exit":
            start_tray(self.spawn, self.x)
        self.keys_path = os.path.join(self.workdir, "keys.txt")
        self.watcher = subprocess.Popen([self.args.xprobe, "watch", self.keys_path],
                                        env=self.env, stdout=subprocess.PIPE, text=True)
        self.children.append(self.watcher)
        if self.watcher.stdout.readline().strip() != "ready":
            raise Failure("the key watcher did not start")
        self.watch_window = wait_for("the key watcher's window", 5,
                                     lambda: self.x("xdotool", "getwindowfocus"))

    def pressed(self):
        with open(self.keys_path) as f:
            return [int(line) for line in f.read().split()]

    def run_once(self, number):
        before = self.keyboard()
        self.program = self.spawn("ulvex-tcp-server", [self.args.program])
        window = wait_for("the main window", 15, lambda: self.x(
            "xdotool", "search", "--name", f"^{MAIN_WINDOW_TITLE}$"))
        window = window.split()[0]
        wait_until_accepting(LOOPBACK, PORT, 15, lambda: expect_running(self.program))
        self.x("xdotool", "windowfocus", "--sync", self.watch_window.strip())
        start = len(self.pressed())
        device = socket.create_connection((LOOPBACK, PORT), timeout=5)
        self.hogs = busy_cores()
        try:
            device.sendall(BURST)
            wait_for("typing to begin", 20, lambda: len(self.pressed()) >= start + 200,
                     interval_s=0.02)
            request, watched = self.prepare_request(window)
            gone = subprocess.Popen([self.args.xprobe, "await-gone", watched], env=self.env,
                                    stdout=subprocess.PIPE, text=True)
            if gone.stdout.readline().strip() != "ready":
                raise Failure("the window watcher did not start")
            # Timed from the request's end: opening a menu is not part of it.
            asked = request()
            asked_at = time.monotonic()
            try:
                status = self.program.wait(timeout=5)
            except subprocess.TimeoutExpired:
                raise Failure(f"run {number}: still running 5 s after the request") from None
            gone_s = time.monotonic() - asked_at
        finally:
            for hog in self.hogs:
                hog.kill()
                hog.wait()
            device.close()
        time.sleep(WATCH_S)
        handled_line = gone.communicate(timeout=5)[0].strip()
        if not handled_line:
            raise Failure(f"run {number}: the window never went away")
        handled = int(handled_line)
        times = self.pressed()[start:]
        late = [t - handled for t in times if t - handled > LAST_KEY_MS]
        log(f"run {number}: {len(times)} presses, handled after {handled - asked} ms, gone after "
            f"{gone_s:.3f} s, last press {max(times) - asked} ms after the request")
        if status != 0:
            raise Failure(f"run {number}: the program ended with status {status}")
        if gone_s > GONE_S:
            raise Failure(f"run {number}: the program took {gone_s:.3f} s to end")
        if late:
            raise Failure(f"run {number}: {len(late)} keys pressed more than {LAST_KEY_MS} ms "
                          f"after the request was handled, the last {max(late)} ms after")
        after = self.keyboard()
        if after != before:
            what = "map" if after[0] != before[0] else f"state ({before[1]} -> {after[1]})"
            raise Failure(f"run {number}: the keyboard's {what} is not as it was")

    def prepare_request(self, window):
        """The request, which returns the server's time as it is made, and
        the window that goes away once the program has handled it."""
        way = self.args.way
        if way in SIGNALS:
            def send():
                now = int(self.x(self.args.xprobe, "now"))
                self.program.send_signal(SIGNALS[way])
                return now
            return send, window
        if way == "close-box":
            return lambda: int(self.x(self.args.xprobe, "close", window)), window
        if way == "menu-exit":
            x, y, _, _ = self.geometry(window)
            return self.open_menu(window, (x + 15, y + 10), 1), window  # Operate, the first menu
        # The window is hidden in the tray: its icon goes away instead.
        icon, x, y = wait_for("the tray icon", 5, lambda: tray_icon(self.x))
        middle = TRAY_ICON_SIZE // 2
        return self.open_menu(window, (x + middle, y + middle), 3), icon

    def open_menu(self, window, point, button):
        """The request: opening the menu at point and clicking its last
        item, Exit."""
        return lambda: int(self.x(self.args.xprobe, "menu-last", str(point[0]), str(point[1]),
                                  str(button)))

    def geometry(self, window):
        return window_geometry(self.x, window) or (0, 0, 0, 0)

    def stop(self):
        for hog in self.hogs:
            if hog.poll() is None:
                hog.kill()
        stop_processes(self.children)

    def dump_logs(self):
        path = os.path.join(self.workdir, "ulvex-tcp-server.log")
        if os.path.exists(path):
            with open(path, errors="replace") as f:
                print(f"--- program output ---\n{f.read()[-4000:]}", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--xprobe", required=True)
    parser.add_argument("--way", choices=WAYS, required=True)
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--inside-namespace", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if not args.inside_namespace:
        argv = ["unshare", "-rn", sys.executable, os.path.abspath(__file__), "--inside-namespace",
                "--program", os.path.abspath(args.program),
                "--xprobe", os.path.abspath(args.xprobe), "--way", args.way,
                "--runs", str(args.runs)]
        os.execvp(argv[0], argv)
    for tool in ("Xvfb", "trayer", "xdotool", "xkbcomp", "ip"):
        if shutil.which(tool) is None:
            print(f"FAIL: {tool} is not installed", flush=True)
            return 1
    fail_after(40 + 15 * args.runs, "the whole run took too long")
    workdir = tempfile.mkdtemp(prefix="ulvex-exit-")
    desk = Desk(args, workdir)
    log(f"{args.way}, {args.runs} runs")

    def run():
        desk.start()
        for number in range(1, args.runs + 1):
            desk.run_once(number)
    return run_scenario(workdir, run, desk.stop, desk.dump_logs)


if __name__ == "__main__":
    sys.exit(main())
