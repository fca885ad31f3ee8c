#!/usr/bin/env python3
"""Typing rate of the desktop portal backend against a portal of the test's
own on a private session bus (tests/platform/keyboard/fake_portal.py), with
the US layout: how fast the backend types when each key waits for the
portal's answer to the one before, and that the portal took every key in
order. A real desktop adds its own time behind the portal; the fake portal,
in Python, is itself the slower side.

Usage: portal_typing_rate.py --driver PATH [--runs N]
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FAKE_PORTAL = os.path.join(HERE, "..", "..", "tests", "platform", "keyboard", "fake_portal.py")
ALPHABET = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:-_/+*()[]"


def key_lines(log):
    try:
        with open(log) as f:
            return [line.rstrip("\n") for line in f if line.startswith("Key ")]
    except FileNotFoundError:
        return []


def typed_lines(text):
    """The no-op key first, then each character pressed and released."""
    lines = []
    for keysym in [0xFFE1] + [ord(c) for c in text]:
        lines += ["Key %#x 1" % keysym, "Key %#x 0" % keysym]
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    workdir = tempfile.mkdtemp(prefix="ulvex-portal-bench-")
    text = "".join(random.Random(5).choice(ALPHABET) for _ in range(1000))
    text_path = os.path.join(workdir, "text.txt")
    with open(text_path, "w") as f:
        f.write(text)
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    portal = None
    status = 1
    try:
        address = bus.stdout.readline().strip()
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address, XKB_DEFAULT_LAYOUT="us",
                   XDG_STATE_HOME=os.path.join(workdir, "state"))
        for variable in ("WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY"):
            env.pop(variable, None)
        log = os.path.join(workdir, "portal.log")
        portal = subprocess.Popen([FAKE_PORTAL, "--log", log], env=env)
        for _ in range(100):
            if subprocess.run(["dbus-send", "--session", "--dest=org.freedesktop.DBus",
                               "--print-reply", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus.GetNameOwner",
                               "string:org.freedesktop.portal.Desktop"], env=env,
                              capture_output=True).returncode == 0:
                break
            time.sleep(0.05)
        expected = []
        for _ in range(args.runs):
            started = time.monotonic()
            result = subprocess.run([args.driver, "portal", text_path], env=env,
                                    capture_output=True, text=True, timeout=60)
            print(result.stdout.strip() or result.stderr.strip(), flush=True)
            if result.returncode != 0:
                raise SystemExit(f"FAIL: the driver ended with status {result.returncode}")
            expected += typed_lines(text)
            deadline = time.monotonic() + 60
            while len(key_lines(log)) < len(expected) and time.monotonic() < deadline:
                time.sleep(0.01)
            if key_lines(log) != expected:
                raise SystemExit(f"FAIL: the portal took {len(key_lines(log))} keys, "
                                 f"expected {len(expected)} in the order typed")
            print(f"  the portal took all {len(text)} characters "
                  f"{time.monotonic() - started:.2f} s after the driver started "
                  f"(1 s of it the driver's wait after opening)", flush=True)
        status = 0
    finally:
        if portal:
            portal.terminate()
            portal.wait()
        bus.terminate()
        bus.wait()
        shutil.rmtree(workdir)
    return status


if __name__ == "__main__":
    sys.exit(main())
