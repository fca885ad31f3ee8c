#!/usr/bin/python3
"""Typing rates of the program in a real headless GNOME Shell (as root:
mount and network namespaces of its own; see tests/e2e/gnome_shell_session.py),
through its GNOME Shell extension, or, with --backend portal, through the
desktop portal (xdg-desktop-portal with its GNOME backend) with the
extension left out.

The built program runs there with keyboard output on, and a GTK entry
(GTK 4 by default) has the focus; through the portal, its permission dialog
is allowed first. Over loopback, as a scanner would:
  - scans of 60 characters each ending in Return, one at a time: the time
    from sending each until the entry's file holds it (the tests' entry,
    writing at once: gtk_field_at_once.py);
  - 1,000 characters in scans of 50, sent at once: the time until the entry
    holds them all.
The extension types mixed text (ASCII, accents, CJK, half-width katakana,
Cyrillic, Greek); the portal types only the characters of the active layout
(US here), so its text is ASCII. Every run must arrive exactly. Prints each
figure; exits non-zero when anything else arrived.

Usage: gnome_shell_typing_rate.py --program PATH [--backend extension|portal]
           [--gtk 3|4] [--runs N] [--scans N]
"""

import argparse
import os
import random
import signal
import socket
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "e2e"))
from e2e_support import (Failure, clean_up, desktop_program_env,  # noqa: E402
                         wait_until_accepting)
from gnome_shell_session import (FIELD_TITLE, GtkField, HeadlessGnomeShell,  # noqa: E402
                                 enter_private_run, missing_tools)
from scan_texts import ALPHABETS, in_scans, mixed_text  # noqa: E402

# The tests' GTK entry, writing at once what it holds.
FIELD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gtk_field_at_once.py")
LOOPBACK = "127.0.0.1"
PORT = 8080
# The program's window, which its permission dialog comes up over.
PROGRAM_TITLE = "Ulvex TCP Server"
SETTINGS = {"app_Startup": 8, "app_Keyboard_Output": 1, "app_Encoding": 3}
SCAN_LENGTH = 60
TEXT_LENGTH = 1000
TEXT_SCAN_LENGTH = 50
POLL_S = 0.001
TIMEOUT_S = 30


def ascii_text(length, seed):
    rng = random.Random(seed)
    return "".join(rng.choice(ALPHABETS[0]) for _ in range(length))


def held_after(field, expected, started):
    """Seconds from started until the field holds exactly expected."""
    deadline = started + TIMEOUT_S
    while True:
        text = field.text()
        if text == expected:
            return time.monotonic() - started
        if not expected.startswith(text):
            raise Failure(f"the field holds {text[-80:]!r}, not how {expected[-80:]!r} goes")
        if time.monotonic() > deadline:
            raise Failure(f"not typed within {TIMEOUT_S} s")
        time.sleep(POLL_S)


def start_through_portal(shell, program, field, workdir):
    """The program typing through the portal, its permission given; the
    first scan after it, which waits for the session's keyboard, typed."""
    shell.start_notifications()
    shell.start_portal()
    shell.plug_user_keyboard()
    field.start()
    env = desktop_program_env(shell.client_env("ulvex-tcp-server"), workdir, SETTINGS)
    shell.spawn("ulvex-tcp-server", [program], env=env)
    wait_until_accepting(LOOPBACK, PORT, 20)
    shell.answer_portal_dialog(allow=True, parent=PROGRAM_TITLE)
    if shell.focus() != (FIELD_TITLE, True):
        shell.focus_field()
    client = socket.create_connection((LOOPBACK, PORT), timeout=5)
    expected = "ready\n"
    started = time.monotonic()
    client.sendall(b"ready\r")
    took = held_after(field, expected, started)
    print(f"first scan after the grant held {took * 1000:.0f} ms after sending", flush=True)
    return client, expected


def start_through_extension(shell, program, field, workdir):
    env = desktop_program_env(shell.client_env("ulvex-tcp-server"), workdir, SETTINGS)
    shell.spawn("ulvex-tcp-server", [program], env=env)
    wait_until_accepting(LOOPBACK, PORT, 20)
    field.start()
    return socket.create_connection((LOOPBACK, PORT), timeout=5), ""


def measure(program, backend, version, runs, scans, workdir):
    portal = backend == "portal"
    text_of = ascii_text if portal else mixed_text
    shell = HeadlessGnomeShell(workdir, program, extension=not portal)
    client = None
    try:
        shell.start()
        field = GtkField(shell, version, script=FIELD)
        start = start_through_portal if portal else start_through_extension
        client, expected = start(shell, program, field, workdir)
        for run in range(runs):
            latencies = []
            for i in range(scans):
                scan = text_of(SCAN_LENGTH, seed=run * 1000 + i)
                expected += scan + "\n"
                started = time.monotonic()
                client.sendall((scan + "\r").encode("utf-8"))
                latencies.append(held_after(field, expected, started) * 1000)
            print(f"run {run + 1}: {scans} scans of {SCAN_LENGTH} characters, each held "
                  f"exactly; from sending: median {statistics.median(latencies):.1f} ms, "
                  f"max {max(latencies):.1f} ms", flush=True)
            parts = in_scans(text_of(TEXT_LENGTH, seed=run), TEXT_SCAN_LENGTH)
            expected += "".join(part + "\n" for part in parts)
            started = time.monotonic()
            client.sendall("".join(part + "\r" for part in parts).encode("utf-8"))
            took = held_after(field, expected, started)
            print(f"run {run + 1}: {TEXT_LENGTH:,} characters in {len(parts)} scans, held "
                  f"exactly {took * 1000:.0f} ms after sending, "
                  f"{TEXT_LENGTH / took:,.0f} characters/s", flush=True)
        return True
    except Failure as failure:
        print(f"FAIL: {failure}", flush=True)
        print(shell.logs(), flush=True)
        return False
    finally:
        if client:
            client.close()
        shell.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--backend", choices=("extension", "portal"), default="extension")
    parser.add_argument("--gtk", choices=("3", "4"), default="4")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--scans", type=int, default=20)
    parser.add_argument("--inside-namespace", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if not args.inside_namespace:
        if missing_tools():
            print(f"FAIL: not installed: {missing_tools()}")
            return 1
        os.execvp("unshare", ["unshare", "-m", "-n", sys.executable, os.path.abspath(__file__),
                              "--inside-namespace", "--program", os.path.abspath(args.program),
                              "--backend", args.backend, "--gtk", args.gtk,
                              "--runs", str(args.runs), "--scans", str(args.scans)])
    enter_private_run()
    os.system("ip link set lo up")
    signal.alarm(300)
    workdir = tempfile.mkdtemp(prefix="ulvex-gnome-bench-")
    return clean_up(workdir, measure(args.program, args.backend, args.gtk, args.runs, args.scans,
                                     workdir))


if __name__ == "__main__":
    sys.exit(main())
