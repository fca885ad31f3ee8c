#!/usr/bin/env python3
"""The built program driven from outside, as a user and scanners would.

It runs on a virtual X server, in a network namespace that has only
loopback, so that the program finds no other interface and serves on
127.0.0.1, and nothing here can reach any other address. Each scenario is
one way a user starts the program (the settings it finds at start):

  serve       the server starts by itself and keyboard output is on. Two
              clients connect and each sends a scan; the keystrokes must
              reach a window of the test's own, in order and whole. The
              connection code on the screen must read back as the server's
              address, and the program must keep serving when one client
              leaves.
  tray        hidden into the tray and the server started: the window goes
              within a second, the server listens two seconds after start,
              the program keeps running, and a left click on the tray icon
              brings the window back.
  tray-logon  the same with start at logon: the autostart entry is written,
              and Exit in the tray icon's menu ends the program with status 0.
  no-tray     hidden into the tray on a desktop without one: the window is
              minimized instead, and the program keeps running and serving.
  busy-port   hidden into the tray while another program holds the port: the
              failure is shown in a box over the hidden window, and closing
              the box leaves the program running in the tray.
  exit-backlog
              the close box is clicked while a long CJK text is still being
              typed: nothing more may be typed after that, and the process
              must be gone within a second.
  scan-log    the user turns the scan log on from the Settings menu and
              types the file's path into the file chooser; two clients send
              scans, and the file must read back as CSV with one row per
              scan, its device and port, and the path must be stored.
  menu-keys   under a window manager, the menus from the keyboard alone:
              F10 selects the bar without opening a menu, Escape closes an
              open menu and then leaves the bar without closing the window,
              Help > About opens the about box, Start Listening on a busy
              port shows a box titled with the application's title, and
              Operate > Exit ends the program with status 0.

Usage: black_box_test.py --program PATH --focus-field PATH --close-window PATH
                         [--scenario NAME]
"""

import argparse
import csv
import io
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import Failure, fail_after, log, run_scenario, wait_for  # noqa: E402
from x11_desktop import (ABOUT_BOX_TITLE, BOX_TITLE, LOOPBACK, MAIN_WINDOW_TITLE,  # noqa: E402
                         OVERALL_TIMEOUT_S, PORT, TYPING_TIMEOUT_S, Desktop)


# --- the scenarios ------------------------------------------------------

def prepare(desktop, settings, tray, window_manager=False):
    if not desktop.loopback_up:
        desktop.bring_up_loopback()
    desktop.write_settings(settings)
    desktop.start_x_server()
    if window_manager:
        desktop.start_window_manager()
    if tray:
        desktop.start_tray()
    desktop.start_program()


def serve(desktop):
    prepare(desktop, {"app_Startup": 8, "app_Keyboard_Output": 1}, tray=True)
    desktop.wait_for_main_window()
    desktop.wait_until_listening()
    desktop.focus_own_window()

    first = desktop.connect()
    second = desktop.connect()
    log("two clients connected")
    first.sendall(b"ABC123\r\n")
    # Long enough to make it two receive events, short enough that the
    # second scan arrives while the first is still being typed.
    time.sleep(0.2)
    second.sendall(b"XYZ789\r\n")
    # CR is the Enter key; LF types nothing.
    desktop.expect_typed("ABC123\nXYZ789\n")

    desktop.read_connection_code()

    first.close()
    desktop.clients.remove(first)
    log("first client closed")
    time.sleep(1)
    desktop.check_program_runs()
    second.sendall(b"Q42\r\n")
    desktop.expect_typed("ABC123\nXYZ789\nQ42\n")
    desktop.check_program_runs()
    log("the program still runs and serves the other client")


def hides_into_tray_and_serves(desktop):
    """The window goes into the tray at once and the server starts itself."""
    def hidden():
        desktop.check_program_runs()
        return desktop.tray_icon() and not desktop.visible_window(MAIN_WINDOW_TITLE)
    wait_for("the window to hide into the tray", 1.5, hidden, interval_s=0.05)
    log(f"hidden into the tray {desktop.since_start():.2f} s after start")
    desktop.wait_until_listening()
    if desktop.since_start() < 1.5:
        raise Failure(f"listening already {desktop.since_start():.2f} s after start")
    desktop.keeps_running(5)
    with socket.create_connection((LOOPBACK, PORT), timeout=5):
        pass


def tray(desktop):
    prepare(desktop, {"app_Startup": 12}, tray=True)
    hides_into_tray_and_serves(desktop)
    desktop.click_tray_icon(1)
    desktop.wait_for_main_window()
    if desktop.tray_icon():
        raise Failure("the tray icon stays after the window came back")
    desktop.keeps_running(1)


def tray_logon(desktop):
    prepare(desktop, {"app_Startup": 14}, tray=True)
    hides_into_tray_and_serves(desktop)
    with open(desktop.autostart_entry(), encoding="utf-8") as f:
        entry = f.read()
    if f'Exec="{desktop.program_path}"' not in entry.splitlines():
        raise Failure(f"the autostart entry does not start the program: {entry!r}")
    log("the autostart entry starts the program")
    desktop.click_tray_icon(3)
    # The icon's menu has one item, Exit; a popup menu takes the keyboard.
    time.sleep(0.5)
    desktop.x("xdotool", "key", "Down", "Return")
    desktop.expect_exit_status(0, 5)


def no_tray(desktop):
    prepare(desktop, {"app_Startup": 12}, tray=False)
    desktop.wait_until_listening()
    desktop.keeps_running(5)
    window = desktop.visible_window(MAIN_WINDOW_TITLE)
    if not window:
        raise Failure("the window is gone with no tray to bring it back from")
    hints = desktop.x("xprop", "-id", window, "WM_HINTS") or ""
    if "Iconic" not in hints:
        raise Failure(f"the window is not minimized: {hints.strip()!r}")
    log("the window is minimized")


def busy_port(desktop):
    desktop.bring_up_loopback()
    holder = socket.socket()
    holder.bind((LOOPBACK, PORT))
    holder.listen()
    desktop.clients.append(holder)
    prepare(desktop, {"app_Language": 0, "app_Startup": 12}, tray=True)
    box = wait_for("the failure box", 5, lambda: desktop.visible_window(BOX_TITLE, "DIALOG"))
    desktop.check_program_runs()
    if desktop.visible_window(MAIN_WINDOW_TITLE):
        raise Failure("the main window came back with the box")
    log("the failure box is shown over the hidden window")
    desktop.x("xdotool", "windowfocus", "--sync", box)
    desktop.x("xdotool", "key", "Return")
    wait_for("the box to close", 5, lambda: not desktop.visible_window(BOX_TITLE, "DIALOG"))
    desktop.keeps_running(2)
    desktop.click_tray_icon(3)
    time.sleep(0.5)
    desktop.x("xdotool", "key", "Down", "Return")
    desktop.expect_exit_status(0, 5)


# 18 KB of UTF-8: 6,000 CJK characters, far more distinct ones than there
# are spare keycodes, so typing them takes minutes.
BACKLOG = "".join(chr(0x4E00 + (i * 7) % 20000) for i in range(6000))
# Time for the close message to reach the program and for keys already on
# their way to reach the focus field.
CLOSE_GRACE_S = 0.3
# The process must be gone this long after the close.
END_S = 1.0
# Once gone, the focus field is watched this long for late keys.
WATCH_S = 1.5


def exit_backlog(desktop):
    prepare(desktop, {"app_Startup": 8, "app_Keyboard_Output": 1, "app_Encoding": 3}, tray=True)
    window = desktop.wait_for_main_window()
    desktop.wait_until_listening()
    desktop.focus_own_window()

    desktop.connect().sendall(BACKLOG.encode("utf-8"))
    wait_for("typing to begin", TYPING_TIMEOUT_S, lambda: len(desktop.typed()) >= 10,
             interval_s=0.02)
    subprocess.run([desktop.close_window_path, window], env=desktop.env, check=True, timeout=10)
    closed = time.monotonic()
    log(f"close box clicked with {len(desktop.typed())} characters typed")
    desktop.expect_exit_status(0, END_S)
    log(f"the program ended {time.monotonic() - closed:.2f} s after the close")

    time.sleep(max(0.0, closed + CLOSE_GRACE_S - time.monotonic()))
    after_close = desktop.typed()
    time.sleep(WATCH_S)
    final = desktop.typed()
    if not BACKLOG.startswith(final):
        raise Failure(f"typed {final[:40]!r}..., which is not how the text begins")
    if final != after_close:
        raise Failure(f"{len(final) - len(after_close)} characters were typed more than "
                      f"{CLOSE_GRACE_S} s after the close")
    if len(final) >= len(BACKLOG) // 2:
        raise Failure(f"{len(final)} characters typed: the backlog was never large")
    log(f"nothing typed after the close; {len(BACKLOG) - len(final)} characters dropped")


def scan_log(desktop):
    prepare(desktop, {"app_Language": 0, "app_Encoding": 3, "app_Startup": 8}, tray=False)
    window = wait_for("the main window", 15, lambda: desktop.visible_window(MAIN_WINDOW_TITLE))
    desktop.wait_until_listening()
    path = os.path.join(desktop.workdir, "scans.csv")
    desktop.choose_last_settings_item(window)  # Scan Log...
    desktop.answer_file_chooser(path)

    first = desktop.connect()
    second = desktop.connect()
    ports = [first.getsockname()[1], second.getsockname()[1]]
    first.sendall(b"ABC123\r\n")
    time.sleep(0.2)
    second.sendall("=扫描,\"1\"\r\nXYZ".encode())
    time.sleep(0.2)
    first.sendall(b"Q42\n")
    time.sleep(0.2)
    second.close()
    desktop.clients.remove(second)
    expected = [["127.0.0.1", str(ports[0]), "ABC123"],
                ["127.0.0.1", str(ports[1]), "'=扫描,\"1\""],
                ["127.0.0.1", str(ports[0]), "Q42"],
                ["127.0.0.1", str(ports[1]), "XYZ"]]

    def rows():
        desktop.check_program_runs()
        try:
            with open(path, "rb") as f:
                data = f.read()
        except FileNotFoundError:
            return None
        if not data.startswith(b"\xef\xbb\xbf"):
            raise Failure(f"the scan log does not begin with a byte-order mark: {data[:16]!r}")
        read = list(csv.reader(io.StringIO(data[3:].decode("utf-8"), newline=""), strict=True))
        return read if len(read) > len(expected) else None
    read = wait_for("the scan log's rows", 10, rows)
    if read[0] != ["time", "device", "port", "text"] or [row[1:] for row in read[1:]] != expected:
        raise Failure(f"the scan log holds {read!r}, expected the header and {expected!r}")
    log(f"the scan log holds {len(read) - 1} rows")

    with open(os.path.join(desktop.workdir, "config", "Orvane", "Ulvex TCP Server V1.5.conf"),
              encoding="utf-8") as f:
        settings = f.read()
    if f'path="{path}"' not in settings.splitlines():
        raise Failure(f"the settings do not keep the scan log's path: {settings!r}")
    log("the settings keep the scan log's path")


def menu_keys(desktop):
    desktop.bring_up_loopback()
    prepare(desktop, {"app_Language": 0}, tray=True, window_manager=True)
    window = desktop.wait_for_main_window()
    wait_for("the main window to hold the focus", 5,
             lambda: (desktop.x("xdotool", "getwindowfocus") or "").strip() == window)

    def menu_open():
        return desktop.popup_menus()

    desktop.keys("F10")
    time.sleep(0.5)
    if menu_open():
        raise Failure("F10 opened a menu; it must only select the menu bar")
    desktop.keys("Down")
    wait_for("Down to open the Operate menu", 5, menu_open)
    desktop.keys("Escape")
    wait_for("Escape to close the menu", 5, lambda: not menu_open())
    desktop.keys("Escape", "Down")
    time.sleep(0.5)
    if menu_open():
        raise Failure("the second Escape left the menu bar selected")
    desktop.check_program_runs()
    if not desktop.visible_window(MAIN_WINDOW_TITLE):
        raise Failure("Escape closed the main window")
    log("F10 selects the menu bar; Escape closes the menu, then leaves the bar")

    # A tap of Alt selects the bar too; Help is the third menu.
    desktop.keys("alt", "Right", "Right", "Return")
    wait_for("the Help menu", 5, menu_open)
    desktop.keys("Return")
    wait_for("the about box", 5, lambda: desktop.visible_window(ABOUT_BOX_TITLE, "DIALOG"))
    log("Help > About opened the about box")
    desktop.keys("Escape")
    wait_for("Escape to close the about box", 5,
             lambda: not desktop.visible_window(ABOUT_BOX_TITLE, "DIALOG"))

    # Start Listening while another program holds the port: the failure box.
    holder = socket.socket()
    holder.bind((LOOPBACK, PORT))
    holder.listen()
    desktop.clients.append(holder)
    desktop.keys("F10", "Return", "Return")
    wait_for("the failure box", 5, lambda: desktop.visible_window(BOX_TITLE, "DIALOG"))
    log(f"the failure box is titled {BOX_TITLE!r}")
    desktop.keys("Return")
    wait_for("Return to close the box", 5, lambda: not desktop.visible_window(BOX_TITLE, "DIALOG"))

    # Exit is the last item of Operate; Up from the first goes round to it.
    desktop.keys("F10", "Return", "Up", "KP_Enter")
    desktop.expect_exit_status(0, 5)


SCENARIOS = {"serve": serve, "tray": tray, "tray-logon": tray_logon, "no-tray": no_tray,
             "busy-port": busy_port, "exit-backlog": exit_backlog, "scan-log": scan_log,
             "menu-keys": menu_keys}


def on_terminate(signum, frame):
    raise SystemExit(f"stopped by signal {signum}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--focus-field", required=True)
    parser.add_argument("--close-window", required=True)
    parser.add_argument("--scenario", choices=sorted(SCENARIOS), default="serve")
    parser.add_argument("--inside-namespace", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()

    if not args.inside_namespace:
        # A namespace of our own: loopback alone, and its own port 8080.
        argv = ["unshare", "-rn", sys.executable, os.path.abspath(__file__),
                "--inside-namespace", "--program", os.path.abspath(args.program),
                "--focus-field", os.path.abspath(args.focus_field),
                "--close-window", os.path.abspath(args.close_window), "--scenario", args.scenario]
        os.execvp(argv[0], argv)

    for tool in ("Xvfb", "trayer", "openbox", "xdotool", "xprop", "import", "zbarimg", "ip"):
        if shutil.which(tool) is None:
            print(f"FAIL: {tool} is not installed", flush=True)
            return 1

    signal.signal(signal.SIGTERM, on_terminate)
    fail_after(OVERALL_TIMEOUT_S, f"the whole run took more than {OVERALL_TIMEOUT_S} s")
    workdir = tempfile.mkdtemp(prefix="ulvex-e2e-")
    desktop = Desktop(args.program, args.focus_field, args.close_window, workdir)
    log(f"scenario {args.scenario}")
    return run_scenario(workdir, lambda: SCENARIOS[args.scenario](desktop), desktop.stop,
                        desktop.dump_logs)


if __name__ == "__main__":
    sys.exit(main())
